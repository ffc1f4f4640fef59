// Stand-ins for functions whose owning component is not built yet.
// Each does the least its callers need and names the component that will own it;
// it is deleted in the change that brings that component.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <string>
#include <strings.h>

#include "plot/analysis/equation.h"
#include "plot/graph/axis_popup.h"
#include "plot/graph/dates.h"
#include "plot/analysis/transform.h"
#include "plot/data/binary.h"
#include "plot/data/add_curves.h"
#include "plot/platform/win_system.h"
#include "plot/data/coldef.h"
#include "plot/data/command_line.h"
#include "plot/data/file_dialog.h"
#include "plot/data/reader.h"
#include "plot/data/sheet.h"
#include "plot/graph/autorange.h"
#include "plot/graph/axis_tics.h"
#include "plot/graph/axis_draw.h"
#include "plot/graph/axis_links.h"
#include "plot/graph/axis_menu.h"
#include "plot/graph/tic_labels.h"
#include "plot/graph/graph.h"
#include "plot/graph/grid.h"
#include "plot/graph/layout.h"
#include "plot/graph/lines.h"
#include "plot/graph/manual_tics.h"
#include "plot/graph/notes.h"
#include "plot/graph/page_graphs.h"
#include "plot/graph/polar.h"
#include "plot/platform/win_dialog.h"
#include "plot/graph/titles.h"
#include "plot/kernel/abort_poll.h"
#include "plot/kernel/device.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/strings.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/render/curve_style.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/render/curve_2d.h"
#include "plot/render/extents.h"
#include "plot/render/marks.h"
#include "plot/render/page.h"
#include "plot/render/redraw.h"
#include "plot/render/view3d_draw.h"
#include "plot/render/view3d.h"
#include "plot/render/point_cursor.h"
#include "plot/render/print.h"
#include "plot/render/rich_text.h"
#include "plot/render/transform.h"
#include "plot/resources/bitmaps.h"
#include "plot/shell/drag.h"
#include "plot/shell/pick.h"
#include "plot/shell/editor.h"
#include "plot/shell/dispatch.h"
#include "plot/shell/main_loop.h"
#include "plot/shell/mouse.h"
#include "plot/shell/prefs.h"
#include "plot/shell/prompts.h"
#include "plot/shell/shutdown.h"
#include "plot/shell/selection.h"
#include "plot/shell/curve_menu.h"
#include "plot/shell/startup.h"
#include "plot/shell/toolbar.h"
#include "plot/shell/settings.h"
#include "plot/shell/font_cache.h"
#include "plot/shell/text_styles.h"
#include "plot/shell/help.h"
#include "plot/shell/undo.h"
#include "plot/shell/curve_toolbar.h"
#include "plot/data/clipboard.h"
#include "plot/graph/axis_draw.h"
#include "plot/data/add_curves.h"
#include "plot/graph/legend.h"
#include "plot/render/contour.h"
#include "plot/graph/axis_popup.h"
#include "plot/shell/crosshair.h"
#include "plot/shell/zoom.h"
#include "plot/shell/data_style.h"
#include "plot/shell/point_pick.h"

// Start-up: messages are on.
uint8_t app_messages_on = 1;
// String table: only the texts of the string help boxes (commands 600-699) so far.
const char* res_string(int number) {
    static const struct {
        int number;
        const char* text;
    } texts[] = {
        {600, "Mirrored axes"},
        {601, "A mirrored axis copies the range and tics of the axis it mirrors."},
        {602, "To mirror: right-click an axis, choose Mirror axis..., then click the axis it should copy."},
        {603, "Break mirror unlinks the axis; Break all N mirror links unlinks the whole group."},
        {610, "Moving a curve"},
        {611, "Hold Ctrl and Shift, click an x-y curve and drag it: its data move with the pointer."},
        {612, "While dragging, Shift alone keeps the move to one axis. Any key cancels."},
        {613, "On a logarithmic axis the data are multiplied instead of shifted. Undo moves them back."},
        {620, "Annotations"},
        {621, "Alt-click the graph, or choose Add Annotation, to place a new note."},
        {622, "Drag a note to move it. Drag its frame to rotate it; Shift rotates in 10-degree steps."},
        {623, "Double-click or Alt-click a note to edit it; Ctrl-click turns its border on or off."},
        {624, "Press Delete while holding a note to delete it. Right-click a note for its menu."},
        {630, "Lines and arrows"},
        {631, "Choose Add Line (Ctrl+L) or the pencil button, then drag to draw a line."},
        {632, "Hold Shift at the start or the end of the drag for an arrow head at that end; Shift also keeps the line horizontal or vertical."},
        {633, "Press S, M or L while drawing to add a caliper caption (slope, length, dx, dy, intercepts)."},
        {634, "Drag a line's end or middle to move it; double-click a selected line for its properties."},
        {640, "Curves"},
        {641, "Click a curve to select it; where curves overlap, each click selects the next one."},
        {642, "Double-click a curve for Data Style; right-click it for the curve menu."},
        {643, "Space picks a curve by keys: Delete deletes it, c restyles, t and b move it in the legend, x and y switch its axis, 0-9 tag it."},
        {650, "3-D view panel"},
        {651, "The buttons beside a 3-D graph turn the view about X, Y and Z, one increment per click, in either direction."},
        {652, "The top buttons choose rotation about the screen axes or about the data axes."},
        {653, "Other buttons switch perspective, contour lines, shadows, hidden lines and the full or rear axis box."},
        {654, "The increment button asks for the step in degrees; the animate button rotates until a key or click."},
        {660, "Function keys"},
        {661, "F1 to F12 run the command macros set with the //fkey keyword of a command file."},
        {662, "F1 without a macro opens the help index."},
    };
    for (const auto& t : texts)
        if (t.number == number) return t.text;
    return nullptr;
}


// Data-table window: not open.
bool sheet_is_open() { return false; }
void sheet_post_close() {}
bool sheet_take_output_line(const char*) { return false; }

// Equation transforms: in number mode parse and evaluate once at (0, 0, 0); otherwise a
// computed curve of the equation's value over the graph's x range (0 to 10 on an empty
// graph), 100 points, written to qm.cal and loaded as a curve.
float xfm_run_equation(char* text) {
    int32_t target_xyze, target_rt, used_xyze[4], used_rt[2];
    uint8_t unknowns_used[EQN_UNKNOWN_COUNT], error = 0;
    ExprNode* tree = eqn_parse(text, &target_xyze, &target_rt, used_xyze, used_rt,
                               unknowns_used, &error);
    float value = 0.0f;
    if (error == 0 && xfm_number_mode) {
        const float point[3] = {0.0f, 0.0f, 0.0f};
        uint8_t math_error = 0;
        value = eqn_eval_point(tree, point, &math_error);
        if (math_error) error = EQN_ERR_MATH;
    } else if (error == 0) {
        const GraphRecord* g = graph_current;
        const bool ranged = g && g->curves && g->range_f[2] > g->range_f[0];
        const float lo = ranged ? g->range_f[0] : 0.0f, hi = ranged ? g->range_f[2] : 10.0f;
        const std::string& cal = app_scratch_path[QM_CAL];
        FILE* f = cal.empty() ? nullptr : sys_open_scratch(cal.c_str(), "w");
        if (f) {
            for (int i = 0; i < 100; ++i) {
                const float point[3] = {lo + (hi - lo) * float(i) / 99.0f, 0.0f, 0.0f};
                uint8_t math_error = 0;
                const float y = eqn_eval_point(tree, point, &math_error);
                if (!math_error) std::fprintf(f, "%.9g %.9g\n", double(point[0]), double(y));
            }
            std::fclose(f);
            addc_load_file(cal.c_str(), 0);
            std::remove(cal.c_str());
        }
    }
    eqn_free(tree);
    xfm_error_code = error;
    return value;
}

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
// Preferences: the defaults.
float pref_dash_length = 1.0f;
bool pref_drawn_dashes = false;
// Grid lines: no grid pattern yet.
int grid_line_setting = 0;
bool grid_print_pref = false;
void grid_set_pen_pattern(int) {}
// Notes: no rotation handles, no side handles, no notes to convert.
void note_draw_rotate_handles(const int32_t*, int, int) {}
int note_handles(const int32_t*, int, int) { return -1; }
// User lines: none is being measured.
bool arrow_measuring() { return false; }
void arrow_caliper_readout(const double*) {}
// Several graphs on a page: no graph move or resize shows a read-out yet.
uint8_t layout_drag_readout = 0;
// Point picking: no data-point band.
uint8_t pick_band_active = 0;
void pick_draw_band(const int32_t*) {}
void note_convert_axis(GraphRecord*, int, double (*)(double)) {}
// User lines: none to convert.
void arrow_convert_axis(GraphRecord*, int, double (*)(double)) {}
// 3-D view: no rotation yet, the point keeps its place.
void view3d_project(int32_t x, int32_t y, int32_t z, MapPoint3* out) { *out = MapPoint3{x, y, z}; }
// In-place editor: not laying out.
bool ted_laying_out = false;
void ted_widen_background(const int32_t*) {}
// Text sizes: the five sizes as set so far (0: the base size, 16 until one is set).
static float style_sizes[5] = {0, 0, 0, 0, 0};
int style_text_size(int kind) {
    const float base = style_sizes[0] > 0 ? style_sizes[0] : 16.0f;
    const float own = kind > 0 && kind < 5 ? style_sizes[kind] : 0.0f;
    return int(own > 0 ? own : base);
}
float style_stored_size(int kind) { return kind >= 0 && kind < 5 ? style_sizes[kind] : 0.0f; }
float style_ask_one_size(const char* caption, float size) {
    char prompt[64], answer[16] = "";
    std::snprintf(prompt, sizeof prompt, "%s size: (%g)", caption, double(size));
    ask_string(prompt, answer, 15);
    const float v = float(std::atof(answer));
    return ask_cancelled || !(v > 0) ? 0.0f : v;
}
void style_apply_text_settings(const char*, const float sizes[5], const int*) {
    for (int k = 0; k < 5; ++k)
        if (sizes[k] >= 0 && sizes[k] < 1000) style_sizes[k] = sizes[k];
}


// --- several graphs on a page: stacking ---
void graph_make_current(GraphRecord* graph, int) {
    if (!graph) return;
    graph_list_unlink(graph, &graph_page_list);
    graph_list_append(graph, &graph_page_list);
    graph_current = graph;
}
// notes, user lines, manual tics: no component creates them yet
void note_free_chain(NoteRecord*) {}
void note_free_pending() {}
void arrow_free_chain(ArrowRecord*) {}
void tic_free_manual_list(ManualTicRecord*) {}
// contour maps: no pieces are traced yet
void contour_free_pieces(ContourPiece*) {}

// --- shell: messages, prompts, menus, status line ---
void crosshair_erase() {}
// data table
void table_refresh_headers() {}
// Notes: the file label is traced until notes exist.
int note_create_label(const char* text, float x, float y, int colour) {
    trace_printf("note (%g, %g) colour %d: %s\n", double(x), double(y), colour, text);
    return 0;
}


// 3-D graph drawing: no x-y curves are stacked along z yet; the box draws no tics yet.
int view3d_stack_count() { return 0; }
int view3d_draw_tic(double, const char*, int, int32_t*) { return 0; }
void view3d_draw_grid_line(double, int, const int32_t*) {}
// Alternate, private and mirrored axes: the record a selection names; no axis mirrors another.
GraphRecord* axis_record_for_dim(int d) {
    GraphRecord* g = graph_current;
    if (!g || d < 0 || d > 2) return g;
    if (g->owner) g = g->owner;
    const int code = g->axes_sel[d];
    if (code == 1 && g->alternate) return g->alternate;
    if (code > 5)
        for (CurveRecord* c = g->curves; c; c = c->next)
            if (c->id == code && c->private_axes) return c->private_axes;
    return g;
}
GraphRecord* axis_mirror_source(GraphRecord*, int, int* source_d) {
    if (source_d) *source_d = 0;
    return nullptr;
}
// Manual and floating tics: the labelled range of user spacing is the axis range.
void tic_user_labels(int d) {
    GraphRecord* g = graph_current;
    if (!g || d < 0 || d > 2) return;
    const int lo = d == 0 ? 0 : d == 1 ? 1 : 4, hi = d == 0 ? 2 : d == 1 ? 3 : 5;
    g->tic_range[lo] = g->range[lo];
    g->tic_range[hi] = g->range[hi];
}
// Several graphs on a page: hidden parts are not tracked yet.
void layout_update_hidden() {}
// Graph and axis titles: none are placed yet.
void title_place_all(int) {}
void title_hide_placeholders() {}
// Titles: asked with the plain prompt (in a command file the next token) and stored.
void title_edit(GraphRecord* record, int k) {
    if (!record || k < 0 || k > 3) return;
    trace_printf("title %d is edited with the plain prompt\n", k);
    char prompt[24] = "Graph title";
    if (k < 3) std::snprintf(prompt, sizeof prompt, "%c-axis title:", "XYZ"[k]);
    char text[1025];
    std::snprintf(text, sizeof text, "%s", record->titles[k] ? record->titles[k] : "");
    const uint8_t quotes = rd_state.multiline_quotes;
    rd_state.multiline_quotes = 1;  // a title's lines, CR-separated, may span lines of a file
    const int asked = ask_text_in_graph(prompt, text, 1024, 0, 0, 0);
    rd_state.multiline_quotes = quotes;
    if (!asked) return;
    sz_set_owned(text, &record->titles[k]);
}
int axis_copy_all_mirrors() { return 0; }
void axis_draw_private(int) {}
// Polar graphs: the polar window is the range of the radius on both axes.
void polar_frame_rect(float out[4]) {
    const GraphRecord* g = graph_current;
    const float r = g ? g->range_f[2] : 1.0f;
    out[0] = -r;
    out[1] = -r;
    out[2] = r;
    out[3] = r;
}
// Mirrored axes: saved links are not resolved yet.
void axis_resolve_saved_mirror(GraphRecord*, int) {}
// Legend, user lines, notes: nothing to draw yet.
void legend_refresh() {}
void arrow_show_all(int) {}
void note_flush_pending() {}
// Contour maps and 3-D graph drawing: not drawn yet.
void contour_plot(CurveRecord*, int) { trace_printf("contour maps are not drawn yet\n"); }
void view3d_draw_graph(CurveRecord*, int, int) { trace_printf("3-D graphs are not drawn yet\n"); }
// Manual and floating tics: a manual tic within 0.001 x spacing of the value; the manual tics
// drawn at their values in label-only mode, unlabelled ones as minor tics.
int tic_manual_match(double value, int d) {
    const GraphRecord* g = graph_current;
    if (!g || d < 0 || d > 2) return 0;
    const double tolerance = 0.001 * g->tic_spacing[d];
    for (const ManualTicRecord* t = g->manual_tics[d]; t; t = t->next)
        if (std::abs(t->value - value) <= std::abs(tolerance)) return 1;
    return 0;
}
void tic_manual_draw(double cross, int d) {
    GraphRecord* g = graph_current;
    if (!g || d < 0 || d > 2) return;
    axis_manual_mode = 1;
    for (const ManualTicRecord* t = g->manual_tics[d]; t; t = t->next)
        if (g->linear[d] || t->value > 0) axis_draw_tic(t->value, cross, t->label, d, t->label[0] != 0);
    axis_manual_mode = 0;
}
// Grid lines: one solid pen for every grid line.
void axis_set_grid_pen(int, int) {}
// Alternate and private axes: the graph, its alternate record and the curves' own private
// records for a dimension.
int axis_list_records(GraphRecord* graph, int d, GraphRecord** out) {
    if (graph && graph->owner) graph = graph->owner;
    int n = 0;
    if (graph) out[n++] = graph;
    if (graph && d < 3) {
        if (graph->alternate && graph->alternate->axes_sel[d] == 1) out[n++] = graph->alternate;
        for (CurveRecord* c = graph->curves; c && n < 18; c = c->next)
            if (c->private_axes && c->axes[d] == c->id) out[n++] = c->private_axes;
    }
    out[n] = nullptr;
    return n;
}
// Mirrored axes: no axis mirrors another, so every group is the axis alone.
int axis_list_mirrors(GraphRecord* record, int d, GraphRecord** records, int* dims) {
    records[0] = record;
    dims[0] = d;
    return 1;
}
// Polar graphs: no radial lines or angle labels yet.
void polar_draw_radials(int) {}
// Axis popup menus: a value written with six significant digits.
void axis_format_value(double value, char* out, int) { tic_format_value(value, 6, 0, out, 32); }
// Help viewer: not open.
void help_show_topic(int, int, int, int) {}
// Where a click reaches an owner that is not built yet, the owner's stand-in says so in the
// trace and does nothing.
static void not_yet(const char* what) { trace_printf("%s is not available yet\n", what); }
// Notes: none lie under the mouse.
int note_at_mouse(int) { return 0; }
int note_hit_test(int32_t) { return 0; }
void note_popup(int32_t, int) { not_yet("note popup"); }
int note_drag(int) {
    not_yet("note drag");
    return 0;
}
void note_add(int request) { trace_printf("note_add(%d) is not available yet\n", request); }
// User lines: none lie under the mouse.
int32_t arrow_hit_test() { return 0; }
int arrow_pick() { return 0; }
void arrow_draw_new() { not_yet("line drawing"); }
void arrow_popup(int) { not_yet("line popup"); }
void arrow_props_open(int32_t) { not_yet("line properties"); }
// Legend: moves and popups wait for the legend.
int32_t legend_sample_width = 0;
void legend_drag() { not_yet("legend drag"); }
int legend_layout_draw(int) {
    not_yet("legend display");
    return -1;
}
void legend_popup() { not_yet("legend popup"); }
void legend_edit_text(int32_t) { not_yet("legend text"); }
// Titles: editing waits for the titles.
void title_popup(int index, GraphRecord*) { trace_printf("title %d popup is not available yet\n", index); }
void title_set_from_text(int index, const char*, int) { trace_printf("title %d undo is not available yet\n", index); }
// Several graphs on a page: a click on another graph's frame makes it current; frames are not
// moved or resized yet.
int layout_move_resize_graph() {
    GraphRecord* g = gwin_graph_under_cursor();
    if (!g || g == graph_current) return 0;
    graph_make_current(g, 0);
    return 1;
}
void layout_activate_current(int) {}
// Alternate and private axes: deletion and curve keys wait for their owner.
void axis_delete(int d) { trace_printf("axis %d deletion is not available yet\n", d); }
int axis_draw_curve_keys(int d) {
    trace_printf("axis %d curve keys are not available yet\n", d);
    return 0;
}
// Axis popups and Axis Setup.
void axis_popup(int d, GraphRecord*, int grid) { trace_printf("axis %d popup (grid %d) is not available yet\n", d, grid); }
int axis_setup_dialog(int d) {
    trace_printf("Axis Setup %d is not available yet\n", d);
    return 0;
}
// Mirror links: the pick ends without a link.
void gwin_finish_mirror_pick() { not_yet("mirror pick"); }
// Page view: no popup or page moves yet.
// In-place editor: no steps to give back.
void ted_undo_step(const char*, const int32_t*) { not_yet("editor undo"); }
// Crosshair: off.
bool xhair_readout_at_mouse() { return false; }
void xhair_popup() { not_yet("crosshair popup"); }
void xhair_layout() {}
// Zoom: a click does not zoom; the release that ends the drag is taken as the drag would.
int zoom_drag(int) {
    MSG m;
    PeekMessage(&m, app_main_window, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE);
    return 0;
}
// Data Style dialog.
void style_data_style(int32_t id) { trace_printf("Data Style of curve %d is not available yet\n", id); }
// Point picking: move-data clicks wait for their owner; no dig file is ever open.
void pick_point_click() { not_yet("point moving"); }
void pick_close_dig_file() {}

// --- command-file forms of the lines a save file holds, until their owners exist ---
// Each reads its answers from the file through the prompt engine, as its owner will, and
// stores them into the fields the save writer writes from; typed at the keyboard it is not
// available yet.
static bool answers_from_file() { return cmd_file_depth != 0 || sz_word_list[0] != nullptr; }

// Curve attribute pickers: l, m and n give column styles of the data set being read; the
// mark, tic and bar scales are read and left at 1 (the writer writes 1.00).
void style_attributes_menu() {
    if (!answers_from_file()) {
        app_not_available(306, 0);
        return;
    }
    char key[8] = "";
    if (!ask_string("select option:", key, 7) || !key[0]) return;
    const char k = char(std::tolower(static_cast<unsigned char>(key[0])));
    if (k == 'l') {
        char text[251] = "";
        if (ask_string("legend title", text, 250)) coldef_set_column_style(text, nullptr, 1);
    } else if (k == 'm' || k == 'n') {
        char first[41] = "", second[9] = "";
        rd_next_token(first, 40);
        rd_next_token(second, 8);
        coldef_set_column_style(first, second, k == 'm' ? 2 : 5);
    } else if (k == 'd' || k == 't' || k == 'b') {
        char value[16] = "";
        ask_string(k == 'd' ? "scale marks by:" : k == 't' ? "scale tic marks by:" : "bar separation:", value, 15);
    }
}

// The range prompt: two ends (or one, which moves the nearer end) as numbers, dates or
// equations.
static bool range_value(const char* text, double* out) {
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    if (end != text && *end == 0) return *out = v, true;
    float d = 0;
    if (date_parse(text, &d)) return *out = d, true;
    if (eqn_eval_number(text, &d)) return *out = d, true;
    return false;
}

int axis_prompt_range(int d) {
    GraphRecord* r = axis_record_for_dim(d);
    if (!r || d < 0 || d > 2) return 0;
    if (!answers_from_file()) {
        app_not_available(350, 0);
        return 0;
    }
    char answer[84] = "";
    char prompt[40];
    std::snprintf(prompt, sizeof prompt, "enter %c range:", "XYZ"[d]);
    if (!ask_string(prompt, answer, 40)) return 0;
    char second[41] = "";
    rd_next_token(second, 40);
    std::strcat(answer, " ");
    std::strcat(answer, second);
    // A comma before a lone number names the high end, one after it the low end.
    const char* first = answer + std::strspn(answer, " \t");
    size_t last = std::strlen(answer);
    while (last > 0 && (answer[last - 1] == ' ' || answer[last - 1] == '\t')) --last;
    const bool comma_before = first[0] == ',', comma_after = last > 0 && answer[last - 1] == ',';
    double v[2];
    int n = 0;
    for (char* p = std::strtok(answer, " ,\t"); p && n < 2; p = std::strtok(nullptr, " ,\t")) {
        if (!range_value(p, &v[n])) return 0;
        ++n;
    }
    if (n == 0) return 0;
    const int lo = d == 0 ? 0 : d == 1 ? 1 : 4, hi = d == 0 ? 2 : d == 1 ? 3 : 5;
    double ends[2] = {r->range[lo], r->range[hi]};
    if (n == 1) {
        const bool log = !r->linear[d] && v[0] > 0 && ends[0] > 0 && ends[1] > 0;
        const auto at = [&](double x) { return log ? std::log10(x) : x; };
        const bool high =
            comma_before || (!comma_after && std::fabs(at(v[0]) - at(ends[1])) < std::fabs(at(v[0]) - at(ends[0])));
        ends[high ? 1 : 0] = v[0];
    } else {
        ends[0] = std::min(v[0], v[1]);
        ends[1] = std::max(v[0], v[1]);
    }
    if (!r->linear[d] && ends[0] <= 0) {
        msg_box("The log of zero or a negative number is undefined.");
        return 0;
    }
    if (!(ends[0] < ends[1])) {
        msg_box("invalid range");
        return 0;
    }
    const int slots[2] = {lo, hi};
    for (int i = 0; i < 2; ++i) {
        const int s = slots[i];
        r->range[s] = r->extent[s] = ends[i];
        r->range_f[s] = r->extent_f[s] = float(ends[i]);
        r->auto_end[s] = 0;
    }
    return 1;
}

// Grid lines: the grid flag of the graph, "on" or "off".
void axis_apply_grid() {
    GraphRecord* g = graph_current && graph_current->owner ? graph_current->owner : graph_current;
    if (!g) return;
    if (!answers_from_file()) {
        app_not_available(353, 0);
        return;
    }
    rd_read_on_off(&g->grid_on);
    graph_grid_flag = g->grid_on;
}

// Legend: shown, at the position of the next two answers (kept as given until it is drawn).
void legend_toggle() {
    GraphRecord* g = graph_current && graph_current->owner ? graph_current->owner : graph_current;
    if (!g) return;
    if (!answers_from_file()) {
        app_not_available(354, 0);
        return;
    }
    g->legend_on = !g->legend_on;
    for (float& p : g->legend_pos) {
        char word[41] = "";
        rd_next_token(word, 40);
        double v = 0;
        p = word[0] && range_value(word, &v) ? float(v) : 3.40276e38f;
    }
}

// Grid lines: the density letter of the axis of the next answer.
void axis_prompt_grid_density() {
    if (!answers_from_file()) {
        app_not_available(358, 0);
        return;
    }
    const int d = sel_which_axis(10);
    GraphRecord* g = graph_current && graph_current->owner ? graph_current->owner : graph_current;
    if (!g || d < 0 || d > 2) return;
    char key[8] = "";
    if (!ask_string("grid density:", key, 7)) return;
    const char letter = char(std::tolower(static_cast<unsigned char>(key[0])));
    if (!letter || !std::strchr("fhmn", letter)) return;
    g->grid_density[d] = uint8_t(letter);
    if (g->alternate) g->alternate->grid_density[d] = uint8_t(letter);  // the owner's letters hold
}
