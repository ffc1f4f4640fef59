// Stand-ins for functions whose owning component is not built yet.
// Each does the least its callers need and names the component that will own it;
// it is deleted in the change that brings that component.

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "plot/data/coldef.h"
#include "plot/data/command_line.h"
#include "plot/data/file_dialog.h"
#include "plot/data/reader.h"
#include "plot/data/sheet.h"
#include "plot/graph/dates.h"
#include "plot/graph/graph.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/render/curve_style.h"
#include "plot/render/point_cursor.h"
#include "plot/shell/mouse.h"
#include "plot/shell/prompts.h"
#include "plot/shell/selection.h"
#include "plot/shell/startup.h"

// Start-up and paths: the debug log is opened at start-up.
FILE* app_log_file = nullptr;

// Message boxes and prompts: messages go to the trace; questions take their default.
int msg_box(const char* text) {
    trace_printf("%s\n", text);
    return 0;
}
int msg_box_id(int text_number) {
    trace_printf("message %d\n", text_number);
    return 0;
}
int msg_lines(int count, ...) {
    va_list ap;
    va_start(ap, count);
    for (int i = 0; i < count; ++i) trace_printf("%s\n", va_arg(ap, const char*));
    va_end(ap);
    return 0;
}
int msg_yes_no_cancel(const char* text, char* answer, int /*style*/) {
    trace_printf("%s\n", text);
    if (answer) answer[0] = 0;
    return 0;
}

// Selection and edit verbs: nothing to update yet.
void sel_update_verbs() {}

// Mouse dispatch: no mouse position recorded yet; no cursor to set.
POINT mouse_last_point() { return POINT{-1, -1}; }
void mouse_restore_cursor() {}

// File dialogs: no pattern chosen yet.
const char* fdlg_file_pattern() { return ""; }

// Data-table window: not open.
bool sheet_is_open() { return false; }
void sheet_post_close() {}
bool sheet_take_output_line(const char*) { return false; }

// --- kernel: viewports (a table of boxes and world windows) ---
namespace {
struct InterimViewport {
    RECT box;
    float world[4];
};
std::map<int, InterimViewport> g_viewports;
int g_next_handle = 1;
int g_current_vp = 0;
}  // namespace
int fwe_current() { return g_current_vp; }
int fwe_create_px(const RECT* rect, int) {
    const int h = g_next_handle++;
    g_viewports[h] = {*rect, {float(rect->left), 0.0f, float(rect->right), float(rect->bottom - rect->top)}};
    g_current_vp = h;
    return h;
}
void fwe_select(int handle) { g_current_vp = handle; }
void obj_delete(int handle) { g_viewports.erase(handle); }
int obj_exists(int handle) { return g_viewports.count(handle) ? 1 : 0; }
void obj_bring_to_front(int) {}
void fwe_world_of_f(int handle, float out[4]) {
    auto it = g_viewports.find(handle);
    for (int i = 0; i < 4; ++i) out[i] = it == g_viewports.end() ? 0.0f : it->second.world[i];
}
void fwe_device_rect(int handle, RECT* out) {
    auto it = g_viewports.find(handle);
    *out = it == g_viewports.end() ? RECT{0, 0, 0, 0} : it->second.box;
}
void fwe_set_world_of_f(int handle, float x1, float y1, float x2, float y2) {
    auto it = g_viewports.find(handle);
    if (it != g_viewports.end()) {
        float w[4] = {x1, y1, x2, y2};
        std::memcpy(it->second.world, w, sizeof w);
    }
}
void fwe_set_world_f(float x1, float y1, float x2, float y2) { fwe_set_world_of_f(g_current_vp, x1, y1, x2, y2); }
void fwe_set_dash(uint16_t) {}
// display lists: bucket spreading of a curve's drawing
void dl_set_bucket_spread(int, int) {}

// --- graph layout and stacking ---
void graph_add() {
    GraphRecord* g = graph_new_record();
    if (!g) return;
    graph_list_append(g, &graph_page_list);
    graph_current = g;
}
void graph_make_current(GraphRecord* graph, int) {
    if (!graph) return;
    graph_list_unlink(graph, &graph_page_list);
    graph_list_append(graph, &graph_page_list);
    graph_current = graph;
}
void layout_graph() {}
// autorange: data extent of one dimension
void axis_data_extent(int, int, int, int, int) {}
// redraw
void redraw_graph(int) {}
void redraw_after_read() {}
// page background painting
void page_fill_rect(const RECT*, int) {}
void page_area_rect(RECT* out) { *out = RECT{0, 0, 0, 0}; }
// notes, user lines, manual tics: no component creates them yet
void note_free_chain(NoteRecord*) {}
void arrow_free_chain(ArrowRecord*) {}
void tic_free_manual_list(ManualTicRecord*) {}
// contour maps: no pieces are traced yet
void contour_free_pieces(ContourPiece*) {}

// --- shell: messages, prompts, menus, status line ---
int ask_text(const char*, char*, int) { return 0; }
void app_status_text(const char* text) { trace_printf("status: %s\n", text); }
void busy_show(const char*) {}
void busy_hide() {}
void menu_check(int, int) {}
int crv_choose_axis_toggle() { return 0; }
int poll_user_abort() { return 0; }
void crosshair_erase() {}
// data table
void table_refresh_headers() {}
// adding curves: the file-or-equation prompt
void addc_from_file_or_equation() {}

// --- curve menu: lookup by id ---
CurveRecord* crv_find_or_abort(int id) {
    GraphRecord* g = graph_current;
    if (g && g->owner) g = g->owner;
    for (CurveRecord* c = g ? g->curves : nullptr; c; c = c->next)
        if (c->id == id) return c;
    trace_printf("crv_find_or_abort: no curve %d\n", id);
    trace_abort();
}

// --- command language: "/" and "//" lines (only what reading data needs) ---
uint8_t cmd_file_depth = 0;
void cmd_run_line(char* line) {
    if (line[1] == '/') return cmd_run_keyword(line);
    if (std::strcmp(line, "/td") == 0) {
        coldef_define_columns(0, nullptr);
        return;
    }
    if (std::strcmp(line, "/ac") == 0) {  // add a curve from the file named next
        char name[4097];
        rd_next_token(name, 4096);
        if (name[0]) rd_read_file(name);
        return;
    }
    trace_printf("command line ignored: %s\n", line);
}
void cmd_run_keyword(char* line) {
    for (char* p = line; *p; ++p) *p = char(std::tolower(static_cast<unsigned char>(*p)));
    if (std::strcmp(line, "//nc") == 0) {
        rd_state.end_curve_request = 1;
    } else if (std::strcmp(line, "//col_name") == 0) {
        if (!cstyle_pending_curve && !cstyle_new_curve_record()) return;
        coldef_free_column_names(cstyle_pending_curve);
        char name[COLDEF_NAME_MAX + 1];
        for (;;) {
            if (!rd_next_token(name, COLDEF_NAME_MAX)) {
                if (rd_state.at_eol || rd_state.at_eof) break;
                continue;
            }
            if (std::strcmp(name, "\\") == 0) {
                rd_state.at_eol = 0;
                continue;
            }
            coldef_add_column_name(name, cstyle_pending_curve);
        }
    } else {
        trace_printf("keyword ignored: %s\n", line);
    }
}

// --- dates and times: "mm/dd/yy" dates and "hh:mm:ss[.f]" times ---
int date_parse(const char* t, float* value) {
    const size_t len = std::strlen(t);
    auto dig = [&](size_t i) { return i < len && t[i] >= '0' && t[i] <= '9'; };
    if (len < 8 || !dig(0) || !dig(1) || !dig(3) || !dig(4) || !dig(6) || !dig(7)) return 0;
    const char sep = rd_settings.date_sep;
    const bool time = t[2] == ':' && t[5] == ':';
    const bool date = t[2] == sep && t[5] == sep;
    if (!time && !date) return 0;
    auto num = [&](size_t i) { return (t[i] - '0') * 10 + (t[i + 1] - '0'); };
    if (time) {
        double decimals = 0;
        int count = 0;
        if (len > 8) {
            if (t[8] != '.') return 0;
            for (size_t i = 9; i < len; ++i) {
                if (!dig(i)) return 0;
                ++count;
            }
            decimals = std::atof(t + 8);
        }
        const double f = (num(0) * 3600.0 + num(3) * 60.0 + num(6) + decimals) / 86400.0;
        CurveRecord* p = cstyle_pending_curve;
        if (p && count > p->decimals) p->decimals = int8_t(count);
        *value = float(f);
        return 2;
    }
    int year_pos = 6;
    if (len == 10) {
        if (!dig(8) || !dig(9)) return 0;
        year_pos = 8;
    } else if (len != 8) {
        return 0;
    }
    const int f[3] = {num(0), num(3), num(year_pos)};
    const int month = f[rd_settings.date_order[0] % 3], day = f[rd_settings.date_order[1] % 3];
    const int year = f[rd_settings.date_order[2] % 3];
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int days = day;
    for (int m = 1; m < month && m <= 12; ++m) days += (m == 2 && year % 4 == 0) ? 29 : lengths[m - 1];
    days += year * 365 + (year + 3) / 4;
    if (graph_current && graph_current->base_day != -1) {
        days -= graph_current->base_day;
        if (days < -15000) days += 36525;
    }
    *value = float(days);
    return 1;
}
