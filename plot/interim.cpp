// Stand-ins for functions whose owning component is not built yet.
// Each does the least its callers need and names the component that will own it;
// it is deleted in the change that brings that component.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "plot/analysis/equation.h"
#include "plot/analysis/transform.h"
#include "plot/data/file_dialog.h"
#include "plot/data/reader.h"
#include "plot/data/sheet.h"
#include "plot/graph/grid.h"
#include "plot/graph/layout.h"
#include "plot/graph/lines.h"
#include "plot/graph/notes.h"
#include "plot/kernel/device.h"
#include "plot/kernel/trace.h"
#include "plot/render/point_cursor.h"
#include "plot/render/page.h"
#include "plot/render/print.h"
#include "plot/render/rich_text.h"
#include "plot/render/transform.h"
#include "plot/resources/bitmaps.h"
#include "plot/shell/drag.h"
#include "plot/shell/editor.h"
#include "plot/shell/main_loop.h"
#include "plot/shell/mouse.h"
#include "plot/shell/prefs.h"
#include "plot/shell/prompts.h"
#include "plot/shell/remote.h"
#include "plot/shell/selection.h"
#include "plot/shell/startup.h"
#include "plot/shell/toolbar.h"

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
static POINT mouse_last = {-1, -1};
POINT mouse_last_point() { return mouse_last; }
void mouse_set_last_point(POINT p) { mouse_last = p; }
void mouse_restore_cursor() {}

// File dialogs: no pattern chosen yet.
const char* fdlg_file_pattern() { return ""; }

// Data-file reader: no file is being read yet.
void rd_stop_reading() {}

// Data-table window: not open.
bool sheet_is_open() { return false; }
void sheet_post_close() {}
bool sheet_take_output_line(const char*) { return false; }

// Equation transforms: parse and evaluate once at (0, 0, 0), as number mode does.
float xfm_run_equation(char* text) {
    int32_t target_xyze, target_rt, used_xyze[4], used_rt[2];
    uint8_t unknowns_used[EQN_UNKNOWN_COUNT], error = 0;
    ExprNode* tree = eqn_parse(text, &target_xyze, &target_rt, used_xyze, used_rt,
                               unknowns_used, &error);
    float value = 0.0f;
    if (error == 0) {
        const float point[3] = {0.0f, 0.0f, 0.0f};
        uint8_t math_error = 0;
        value = eqn_eval_point(tree, point, &math_error);
        if (math_error) error = EQN_ERR_MATH;
    }
    eqn_free(tree);
    xfm_error_code = error;
    return value;
}

// Point cursors: no curve data to walk yet.
float pts_z = 0.0f;
int32_t pts_interp_failures = 0;
int32_t pts_next_at_x(float* x, float* y, int32_t /*n*/, float /*wanted_x*/) {
    *x = 0.0f;
    *y = 0.0f;
    return 0;
}

// Status line: the text goes to the trace.
void tb_status_draw(const char* text, int32_t /*curve_id*/, int /*keep*/) {
    if (text) trace_printf("%s\n", text);
}
// Start-up: no main window until the shell exists.
HWND app_main_window = nullptr;
bool app_closing = false;
// Main loop: no commands to run yet.
void app_on_timer(int, int) {}
// Remote control: the normal run mode.
int api_run_mode = 0;
// Mouse dispatch: text runs do not count in hit tests; nothing lies below a viewport yet.
bool mouse_text_hits = false;
void gwin_repaint_rect(const int32_t*) {}
// User lines: the pick test of a segment around the last mouse point.
int arrow_near_segment(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    int tol = dev_hit_tolerance;
    POINT m = mouse_last_point();
    int32_t l = x1 < x2 ? x1 : x2, r = x1 < x2 ? x2 : x1;
    int32_t t = y1 < y2 ? y1 : y2, b = y1 < y2 ? y2 : y1;
    if (m.x < l - tol || m.x > r + tol || m.y < t - tol || m.y > b + tol) return 0;
    if (r - l >= b - t) {
        if (x2 == x1) return std::abs(m.y - y1) <= tol;
        double y = y1 + double(y2 - y1) * (m.x - x1) / double(x2 - x1);
        return std::abs(m.y - y) <= tol;
    }
    double x = x1 + double(x2 - x1) * (m.y - y1) / double(y2 - y1);
    return std::abs(m.x - x) <= tol;
}
int arrow_dash_extra_step = 0;
// Layout: no caption strip, no frame border.
int layout_caption_height() { return 0; }
int layout_frame_border() { return 0; }
// Page rendering and printing: screen output.
bool page_rendering = false;
bool page_view_open = false;
int page_orientation = 0;
int32_t print_origin[2] = {0, 0};
float print_aspect = 1.0f;
int print_line_weight = 1;
bool print_dashes = false;
// Preferences: the defaults.
float pref_dash_length = 1.0f;
bool pref_drawn_dashes = false;
// Grid lines: no grid pattern yet.
int grid_line_setting = 0;
bool grid_print_pref = false;
void grid_set_pen_pattern(int) {}
// Drag tracking: no drag, no rotation.
bool drag_mode_active = false;
void drag_rotate_point(int32_t*, int32_t*) {}
void drag_centre_on_rect(const int32_t*) {}
void drag_rotated_rect_core(const int32_t*, int, int, int, int32_t*, int) {}
// Tool bar: no buttons, no status strip.
int tb_draw_buttons(int, int, int, int) { return 0; }
void tb_draw_bevel(const int32_t*, int) {}
int tb_status_height() { return 0; }
// Notes: no rotation handles.
void note_draw_rotate_handles(const int32_t*, int, int) {}
// In-place editor: not laying out.
bool ted_laying_out = false;
void ted_widen_background(const int32_t*) {}
// Bitmap resources: none yet.
HBITMAP res_load_bitmap(const char*) { return nullptr; }
// Window layer of the platform: no windows yet, so no window DCs.
HDC GetDC(HWND) { return nullptr; }
int ReleaseDC(HWND, HDC) { return 0; }
