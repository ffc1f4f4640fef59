// Stand-ins for functions whose owning component is not built yet.
// Each does the least its callers need and names the component that will own it;
// it is deleted in the change that brings that component.

#include <cstdarg>
#include <cstdio>

#include "plot/analysis/equation.h"
#include "plot/analysis/transform.h"
#include "plot/data/file_dialog.h"
#include "plot/data/reader.h"
#include "plot/data/sheet.h"
#include "plot/kernel/trace.h"
#include "plot/render/point_cursor.h"
#include "plot/shell/mouse.h"
#include "plot/shell/prompts.h"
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
POINT mouse_last_point() { return POINT{-1, -1}; }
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
