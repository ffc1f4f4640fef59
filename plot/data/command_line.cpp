// Command language: "/" menu-path lines, the rights of the files being read, and the helpers
// keyword lines share (pause, axis references, choice lists, the date pattern).
#include "plot/data/command_line.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plot/data/keywords.h"
#include "plot/data/reader.h"
#include "plot/graph/graph.h"
#include "plot/kernel/abort_poll.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/trace.h"
#include "plot/platform/win_dialog.h"
#include "plot/platform/win_menu.h"
#include "plot/render/curve_style.h"
#include "plot/render/redraw.h"
#include "plot/resources/menus.h"
#include "plot/shell/dispatch.h"
#include "plot/shell/messages.h"
#include "plot/shell/selection.h"
#include "plot/shell/settings.h"
#include "plot/shell/startup.h"
#include "plot/shell/toolbar.h"

uint8_t cmd_file_depth = 0;
char cmd_command_text[16] = "";
uint8_t cmd_date_kind_of_field[3] = {0, 1, 2};

// Calls into other components.
void axis_resolve_saved_mirror(GraphRecord* record, int d);

namespace {

char* dup_text(const char* s) {
    const size_t n = std::strlen(s);
    char* d = static_cast<char*>(mem_alloc_zeroed(n + 1));
    if (d) std::memcpy(d, s, n);
    return d;
}

// One file being read: its name, level, the answer of its one question, and what a nested
// file must give back.
struct FileFrame {
    std::string path;
    std::string shown;  // the name the question and the status note give
    CmdLevel level;
    int8_t allowed;  // -1 not asked yet, 0 refused, 1 allowed
    int refused;     // lines skipped for want of rights
    char command_text[16];
    uint8_t no_sign_split;
};
std::vector<FileFrame> g_files;
FileFrame g_loose{"", "", CmdLevel::document, -1, 0, "", 0};
const char* g_current_line = nullptr;

void lower_in_place(char* s) {
    for (; *s; ++s) *s = char(std::tolower(static_cast<unsigned char>(*s)));
}

// The letter of a menu item: the character after the first '&' of its first 15 characters
// (none when the '&' is the last of them), else its first character; 0 for none.
int item_letter(const char* text15) {
    if (!text15[0]) return 0;
    if (const char* amp = std::strchr(text15, '&')) return amp[1] ? amp[1] : 0;
    return static_cast<unsigned char>(text15[0]);
}

int find_in(HMENU menu, const char* path, size_t pos) {
    const size_t len = std::strlen(path);
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[16] = "";
        GetMenuString(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
        text[15] = 0;
        lower_in_place(text);
        const int k = item_letter(text);
        if (!k || pos == len || k != static_cast<unsigned char>(path[pos])) continue;
        ++pos;  // consumed, whatever the item is
        if (HMENU sub = GetSubMenu(menu, i)) {
            if (const int r = find_in(sub, path, pos)) return r;
            continue;
        }
        if (pos == len) {
            // The command text keeps the item's case; only the first '&' goes.
            char shown[16] = "";
            GetMenuString(menu, UINT(i), shown, sizeof shown, MF_BYPOSITION);
            shown[15] = 0;
            if (char* amp = std::strchr(shown, '&')) std::memmove(amp, amp + 1, std::strlen(amp));
            std::snprintf(cmd_command_text, sizeof cmd_command_text, "%s", shown);
            return int(GetMenuItemID(menu, i));
        }
    }
    return 0;
}

// A copy of the program's own menu for reads made before start-up loaded it (tools, tests),
// loaded once rather than for every line.
HMENU g_own_menu_copy = nullptr;

// The menu paths walk: the program's own menu, whatever bar is shown.
int find_in_own_menu(const char* path) {
    if (app_menu_qm) return cmd_find_menu_command(path, app_menu_qm);
    if (!g_own_menu_copy) {
        g_own_menu_copy = LoadMenu(nullptr, "QMMENU");
        if (!g_own_menu_copy) {  // read before start-up registered the menus
            res_register_menus();
            g_own_menu_copy = LoadMenu(nullptr, "QMMENU");
        }
    }
    return g_own_menu_copy ? cmd_find_menu_command(path, g_own_menu_copy) : 0;
}

}  // namespace

// --- rights ----------------------------------------------------------------------------------

CmdLevel cmd_current_level() {
    if (!g_files.empty()) return g_files.back().level;
    return app_read_full_rights ? CmdLevel::full : CmdLevel::document;
}

const char* cmd_current_line() { return g_current_line; }

bool cmd_allow(const char* line, int id) {
    if (!cmd_file_depth || cmd_current_level() == CmdLevel::full) return true;
    // Lines met outside a file read (a caller that raised the depth itself) share one frame
    // per name being read.
    if (g_files.empty() && g_loose.path != app_reading_file) {
        g_loose = FileFrame{};
        g_loose.path = g_loose.shown = app_reading_file;
        g_loose.allowed = -1;
    }
    FileFrame& f = g_files.empty() ? g_loose : g_files.back();
    const char* what = line && *line ? line : "";
    if (f.allowed < 0) {
        char question[600], answer[4] = "";
        std::snprintf(question, sizeof question, "%.300s wants to run %.200s. Allow the commands of this file?",
                      f.shown.empty() ? "This file" : f.shown.c_str(), what);
        trace_printf("%s\n", question);
        // The question must reach the user: asked as outside a command file, default no.
        const uint8_t depth = cmd_file_depth;
        cmd_file_depth = 0;
        msg_yes_no_cancel(question, answer, int(MB_ICONQUESTION | MB_DEFBUTTON2));
        cmd_file_depth = depth;
        f.allowed = answer[0] == 'y' ? 1 : 0;
    }
    if (f.allowed == 1) return true;
    if (id && line && line[0] == '/') trace_printf("command not allowed: %s (%d)\n", what, id);
    else if (id) trace_printf("command not allowed: %d (%s)\n", id, what);
    else trace_printf("command not allowed: %s\n", what);
    ++f.refused;
    return false;
}

void cmd_file_enter(const char* path) {
    FileFrame f;
    f.path = path ? path : "";
    // The outermost file goes by the name its reader gave it (a pasted text, a start-up file).
    f.shown = g_files.empty() && !app_reading_file.empty() ? app_reading_file : f.path;
    f.level = g_files.empty() ? (app_read_full_rights ? CmdLevel::full : CmdLevel::document) : g_files.back().level;
    f.allowed = -1;
    f.refused = 0;
    std::memcpy(f.command_text, cmd_command_text, sizeof f.command_text);
    f.no_sign_split = rd_state.no_sign_split;
    g_files.push_back(std::move(f));
}

void cmd_file_leave() {
    if (g_files.empty()) return;
    const FileFrame f = std::move(g_files.back());
    g_files.pop_back();
    std::memcpy(cmd_command_text, f.command_text, sizeof cmd_command_text);
    rd_state.no_sign_split = f.no_sign_split;
    if (g_files.empty()) cmd_keywords_read_ended();
    if (f.refused) {
        const size_t slash = f.shown.rfind('/');
        const char* base = f.shown.c_str() + (slash == std::string::npos ? 0 : slash + 1);
        char note[400];
        std::snprintf(note, sizeof note, "%.300s: %d command%s not run", base, f.refused, f.refused == 1 ? "" : "s");
        tb_status_draw(note, 0, 0);
    }
}

std::string cmd_resolve_name(const char* name) {
    if (!name || !name[0] || name[0] == '/') return name ? name : "";
    for (auto it = g_files.rbegin(); it != g_files.rend(); ++it) {
        const size_t slash = it->path.rfind('/');
        if (slash != std::string::npos) return it->path.substr(0, slash + 1) + name;
        if (!it->path.empty()) break;
    }
    return name;
}

bool cmd_is_readable_file(const char* path) {
    struct stat st;
    return path && path[0] && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// --- "/" lines -------------------------------------------------------------------------------

int cmd_find_menu_command(const char* path, HMENU menu) {
    if (!path || !menu) return 0;
    char low[64];
    std::snprintf(low, sizeof low, "%s", path);
    lower_in_place(low);
    return find_in(menu, low, 0);
}

void cmd_run_line(char* line) {
    if (!line || line[0] != '/') return;
    rd_state.no_sign_split = 1;  // a "-" inside the arguments stays with its word
    if (line[1] == '/') {
        cmd_run_keyword(line);
    } else {
        lower_in_place(line);
        const char* path = line + 1;
        if (std::strcmp(line, "/fq") == 0) path = "fx";
        else if (std::strcmp(line, "/tf") == 0) path = "tff";
        const int id = find_in_own_menu(path);
        if (id == 0) {
            trace_printf("command line ignored: %s\n", line);
        } else {
            // The dispatch asks for rights where its table says so; it names this line.
            const char* outer = g_current_line;
            g_current_line = line;
            app_command(id, 0);
            g_current_line = outer;
        }
    }
    rd_state.no_sign_split = 0;
}

// --- helpers of keyword lines ----------------------------------------------------------------

void cmd_pause(float seconds, int wait_for_key) {
    sel_set(0, 0, -1);
    const uint8_t depth = cmd_file_depth;
    cmd_file_depth = 0;
    if (redraw_curves_enabled && graph_current) redraw_graph(3);
    // A hidden run has nobody to press a key: it neither counts down nor waits.
    if (msg_user_present()) {
        for (int n = int(seconds); n >= 1; --n) {
            char text[32];
            std::snprintf(text, sizeof text, "pause %d", n);
            msg_status_and_wait(text, 1000);
        }
        if (wait_for_key) poll_wait_key_or_click("waiting...");
    }
    cmd_file_depth = depth;
}

void cmd_parse_axis_ref(const char* text, int* axis, int* axes_id, int* is_private) {
    char low[32];
    std::snprintf(low, sizeof low, "%s", text ? text : "");
    lower_in_place(low);
    const char* a = std::strpbrk(low, "xyz");
    *axis = a ? *a - 'x' : -1;
    *is_private = std::strchr(low, 'p') != nullptr;
    int number = 0;
    const char* digits = std::strpbrk(low, "0123456789");
    if (digits) std::sscanf(digits, "%d", &number);
    if (*is_private) *axes_id = -10 - number;
    else *axes_id = a && number > 0 ? number - 1 : 0;
}

void cmd_set_axis_mirror(const char* text, int value) {
    int axis, id, priv;
    cmd_parse_axis_ref(text, &axis, &id, &priv);
    GraphRecord* g = graph_current;
    if (g && g->owner) g = g->owner;
    GraphRecord* record = g;
    if (priv) {
        record = nullptr;
        for (CurveRecord* c = g ? g->curves : nullptr; c; c = c->next)
            if (c->id == -10 - id) record = c->private_axes;
    } else if (id == 1) {
        record = g ? g->alternate : nullptr;  // axes id 1 is the alternate axes everywhere
    }
    char second[8] = "";
    rd_next_token(second, 6);
    int axis2, id2, priv2;
    cmd_parse_axis_ref(second, &axis2, &id2, &priv2);
    if (!record || axis < 0 || axis > 2 || axis2 < 0 || axis2 > 2) return;
    record->mirror_code[axis] = int8_t(2 * id2 + axis2);
    record->mirror_pending[axis] = int16_t(std::clamp(value, -32000, 32000));
    axis_resolve_saved_mirror(record, axis);
}

int cmd_choice_list_append(const char* text, char** list) {
    int cancel = -1;
    for (int i = 0; i < 20 && list[i]; ++i)
        if (std::strcmp(list[i], " |cancel") == 0) {
            cancel = i;
            break;
        }
    if (cancel < 0 || cancel >= 19) {
        if (!cmd_file_depth)
            msg_box("Too many eqns.  To save this eqn, delete another, select the current eqn from the bottom of "
                    "the listbox, and re-add.");
        return 0;
    }
    char* entry = dup_text(text);
    if (!entry) return 0;
    list[cancel + 1] = list[cancel];
    list[cancel] = entry;
    return 1;
}

void cmd_set_date_order(const char* pattern) {
    if (!pattern || std::strlen(pattern) < 8) return;  // three fields of two letters and two separators
    char low[16];
    std::snprintf(low, sizeof low, "%s", pattern);
    lower_in_place(low);
    uint8_t field_of[3];
    for (int k = 0; k < 3; ++k) {
        const char* at = std::strchr(low, "mdy"[k]);
        if (!at) return;  // a pattern without all three fields leaves the order as it was
        field_of[k] = uint8_t((at - low) / 3);
        if (field_of[k] > 2) return;
    }
    uint8_t kind_of[3];
    for (int i = 0; i < 3; ++i) {
        const char* k = std::strchr("mdy", low[3 * i]);
        if (!k) return;
        kind_of[i] = uint8_t(k - "mdy");
    }
    app_settings.date_separator = BYTE(pattern[2]);
    std::memcpy(app_settings.date_order, field_of, 3);
    std::memcpy(cmd_date_kind_of_field, kind_of, 3);
}

void cmd_reset() {
    if (g_own_menu_copy) DestroyMenu(g_own_menu_copy);
    g_own_menu_copy = nullptr;
    g_files.clear();
    g_loose = FileFrame{"", "", CmdLevel::document, -1, 0, "", 0};
    g_current_line = nullptr;
    cmd_keywords_reset();
    cmd_file_depth = 0;
    cmd_command_text[0] = 0;
    cmd_date_kind_of_field[0] = 0;
    cmd_date_kind_of_field[1] = 1;
    cmd_date_kind_of_field[2] = 2;
}
