// Mouse dispatch and clickable regions: the press handlers of the graph area, the region pass,
// the frame grips, the mouse modes and pending picks, and the hit tests at the mouse position.
#include "plot/shell/mouse.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plot/data/command_line.h"
#include "plot/graph/axis_links.h"
#include "plot/graph/axis_popup.h"
#include "plot/graph/graph.h"
#include "plot/graph/layout.h"
#include "plot/graph/legend.h"
#include "plot/graph/lines.h"
#include "plot/graph/notes.h"
#include "plot/graph/page_graphs.h"
#include "plot/graph/titles.h"
#include "plot/kernel/device.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/viewport.h"
#include "plot/platform/win_messages.h"
#include "plot/render/curve_style.h"
#include "plot/render/page.h"
#include "plot/render/preview.h"
#include "plot/render/redraw.h"
#include "plot/shell/crosshair.h"
#include "plot/shell/curve_menu.h"
#include "plot/shell/data_style.h"
#include "plot/shell/drag.h"
#include "plot/shell/graph_window.h"
#include "plot/shell/help.h"
#include "plot/shell/main_loop.h"
#include "plot/shell/messages.h"
#include "plot/shell/point_pick.h"
#include "plot/shell/prompts.h"
#include "plot/shell/selection.h"
#include "plot/shell/startup.h"
#include "plot/shell/toolbar.h"
#include "plot/shell/zoom.h"

namespace {

// Turns mouse presses into actions on the object under the last recorded mouse position. A left
// press goes through a fixed chain: end a drag, finish a pending pick, tool bar, icons, clickable
// regions, and only then the ordinary click, which tries frame grips, zoom, titles, axes and
// curves in turn. Right presses and double clicks have chains of their own, built on the same hit
// tests. This struct holds the modes and the marks the steps leave for each other. Many tests work
// on graph_current, and several change it or its selected axes, so the order of calls matters.
struct MouseState {
    int32_t pencil_mode = 0;
    int32_t select_mode = 1;
    // While this is set, a click in the graph goes to pick_point_click instead of zooming or
    // selecting.
    uint8_t move_data_mode = 0;
    // 0 means that no pick waits. A nonzero value also stops mouse_restore_cursor from replacing
    // the cross cursor.
    uint8_t pending_pick = 0;
    uint8_t pick_prompt_shown = 0;
    // Set by region_pass and cleared once a region has run, so one pass runs at most one region.
    uint8_t region_armed = 0;
    // Tells mouse_left_down whether a region took the press; if not, the press goes on to
    // mouse_left_click.
    uint8_t region_handled = 0;
    uint8_t from_region = 0;
    uint8_t double_click_mark = 0;
    // The curve a click has found but perhaps not yet selected; mouse_timer_select picks it up
    // from here.
    int32_t pending_click_curve = 0;
    GraphRecord* mirror_source = nullptr;
    uint8_t mirror_axis = 0;
    uint8_t frame_handle_code = 0;
    uint8_t grid_right_click = 1;
    bool text_hits = false;
    bool overflow_reported = false;  // message 719 shown in this pass
    // Written by mouse_frame_hit just before it tests the corners; mouse_frame_corner_hit reads
    // the x value to learn which way is into the frame.
    int32_t corner_centre[2] = {0, 0};  // centre of the frame the corner handles belong to
};
MouseState mouse_state;

constexpr int kArrow = 32512, kBusy = 32514, kCross = 32515;
// kShift covers two bits, so mods & kShift is nonzero when either of them is set.
constexpr int kShift = 3, kCtrl = 4, kAlt = 8;

// Both edges belong to the box: one running from 10 to 20 takes in 11 pixels.
bool point_in(const int32_t r[4]) {
    const POINT m = mouse_last_point();
    return m.x >= r[0] && m.x <= r[2] && m.y >= r[1] && m.y <= r[3];
}

bool object_box_has_mouse(int32_t handle) {
    if (handle <= 0 || !obj_exists(handle)) return false;
    return point_in(obj_lookup(handle)->box);
}

bool object_shown(int32_t handle) { return handle > 0 && obj_exists(handle) && obj_lookup(handle)->visible; }

// Only the left, top and status strip limits are tested; there is no limit to the right.
bool in_graph_area() {
    const POINT m = mouse_last_point();
    return m.x >= 0 && m.y >= 0 && m.y < tb_status_top();
}

// Whether a graph owns a viewport: its frame's subtree, or an object of its curves, axes or
// legend.
bool graph_owns(const GraphRecord* g, int32_t handle) {
    if (handle <= 0) return false;
    // Climbing the parent links finds objects nested at any depth in the frame. The tests further
    // down cover the legend, curves and axes by handle, wherever their viewports hang.
    if (obj_exists(handle) && g->frame_vp > 0)
        for (const ViewportRecord* v = obj_lookup(handle); v; v = v->parent)
            if (v->handle == g->frame_vp) return true;
    if (g->legend_vp == handle) return true;
    for (const CurveRecord* c = g->curves; c; c = c->next) {
        if (c->id == handle) return true;
        if (const GraphRecord* p = c->private_axes)
            for (int d = 0; d < 3; ++d)
                if (p->axis_obj[d] == handle || p->axis_aux_obj[d] == handle) return true;
    }
    for (const GraphRecord* r : {g, static_cast<const GraphRecord*>(g->alternate)})
        if (r)
            for (int d = 0; d < 3; ++d)
                if (r->axis_obj[d] == handle || r->axis_aux_obj[d] == handle) return true;
    return false;
}

GraphRecord* graph_owning(int32_t handle) {
    // The current graph is asked first, so it wins if more than one graph would claim the handle.
    if (graph_current && graph_owns(graph_current, handle)) return graph_current;
    for (GraphRecord* g = graph_page_list; g; g = g->next)
        if (graph_owns(g, handle)) return g;
    return nullptr;
}

// Graphs in hit order: the current one, then the others from the top of the page down.
template <typename F>
GraphRecord* first_graph_where(F wanted) {
    if (graph_current && wanted(graph_current)) return graph_current;
    // The list runs from the bottom of the page to the top, so the walk starts at its tail and
    // follows prev. The current graph is left out there, as it has been tested already.
    GraphRecord* last = graph_page_list;
    while (last && last->next) last = last->next;
    for (GraphRecord* g = last; g; g = g->prev)
        if (g != graph_current && wanted(g)) return g;
    return nullptr;
}

bool frame_has_mouse(const GraphRecord* g) {
    return object_shown(g->frame_vp) && point_in(obj_lookup(g->frame_vp)->box);
}

void describe_on_status(int32_t id) {
    char text[CRV_DESCRIBE_MAX + 40] = "";
    crv_describe(text, id, 1, 1, 1);
    crv_status_text(id, text);
}

void select_curve(int32_t id) {
    sel_set(id, id, SEL_CURVE);
    describe_on_status(id);
}

bool curve_touched(const CurveRecord* c) { return c->id > 0 && obj_exists(c->id) && obj_hit_test(c->id); }

// The point lies in the current graph's legend box while the legend is shown.
bool in_legend(const GraphRecord* g) { return g && g->legend_on && object_shown(g->legend_vp) && object_box_has_mouse(g->legend_vp); }

// Pick 11: the selected curve takes the axes of the clicked axis or curve.
void finish_axes_pick() {
    // Without a selected curve the pick ends with no change.
    CurveRecord* c = crv_find(sel_selected_curve());
    if (!c) return;
    const int32_t old_axes[2] = {c->axes[0], c->axes[1]};
    GraphRecord* record = nullptr;
    const int d = mouse_axis_at_cursor(&record);
    if (d >= 0 && d < 2) {
        // Role 0 stands for the graph's own axes; other records are named by their axis_role in
        // that direction.
        c->axes[d] = record == graph_current ? 0 : record->axis_role[d];
    } else if (const int32_t other = mouse_curve_at_cursor(0, 0, 0)) {
        if (const CurveRecord* o = crv_find(other)) {
            c->axes[0] = o->axes[0];
            c->axes[1] = o->axes[1];
        }
    }
    // The page is redrawn only when an axis really changed, and the curve is then selected again
    // so that it is still the selection after the redraw.
    if (c->axes[0] != old_axes[0] || c->axes[1] != old_axes[1]) {
        redraw_graph(3);
        sel_set(c->id, c->id, SEL_CURVE);
    }
}

// Finishes a pending pick; true when the click goes on as an ordinary click.
bool finish_pick(int pick) {
    switch (pick) {
    case MOUSE_PICK_MIRROR: gwin_finish_mirror_pick(); break;
    case MOUSE_PICK_DELETE_AXIS: {
        GraphRecord* record = nullptr;
        const int d = mouse_axis_at_cursor(&record);
        if (d >= 0) axis_delete(d);
        break;
    }
    case MOUSE_PICK_CURVE_AXES: finish_axes_pick(); break;
    case MOUSE_PICK_NOTE:
        // This leaves before the cursor and status line are reset. The pick itself is already
        // cleared by mouse_left_down, so the click goes on as a normal one.
        if (!in_graph_area()) return true;  // the tool bar and status strip take the click
        {
            // In page view gwin_graph_at_cursor changes graph_current to the graph under the
            // mouse, so that the note lands there; the earlier graph is put back afterwards.
            GraphRecord* before = graph_current;
            gwin_graph_at_cursor(1, 1, 0);
            note_add(1);
            if (page_view_open && before) graph_current = before;
        }
        break;
    default: break;
    }
    tb_status_refresh();
    tb_set_cursor(kArrow);
    return false;
}

void region_pass(int pass) {
    ViewportRecord* list[MOUSE_MAX_REGIONS + 1] = {};
    mouse_state.region_armed = 1;
    mouse_state.region_handled = 0;  // a pass is handled only by a region of its own
    mouse_state.overflow_reported = false;
    const int count = mouse_collect_regions(fwe_top, list, 0, pass);
    mouse_run_region(count, list);
}

// One handle point of a corner: within t of (hx, hy) in both directions.
bool near_point(int32_t hx, int32_t hy, int t) {
    const POINT m = mouse_last_point();
    return std::abs(m.x - hx) <= t && std::abs(m.y - hy) <= t;
}

// The zoom drag of a click: 1 when it zoomed.
int click_zoom(bool graph_switch, int mods) {
    // These modifiers are kept for other actions: Alt adds a note in mouse_left_click, and Shift
    // with Ctrl starts crv_shift_drag in mouse_timer_select.
    if ((mods & kAlt) || ((mods & kShift) && (mods & kCtrl))) return 0;
    return zoom_drag(graph_switch ? 0 : 1);
}

// Steps 9-11 of a left click: axes, then curves.
void click_axis_or_curve(bool graph_switch, int32_t selected) {
    GraphRecord* record = nullptr;
    const int d = mouse_axis_at_cursor(&record);
    if (d >= 0) {
        const int kind = record == graph_current ? 0 : record->axis_role[d];
        // Roles below 6 are axes of the graph, while a role of 6 or more is looked up as the id of
        // a curve, and a click on such an axis selects that curve.
        if (kind < 6) axis_draw_curve_keys(d);
        else if (crv_find(kind)) select_curve(kind);
        return;
    }
    // While timer 48 runs for a pending curve, a further press must not search again, or the
    // second press of a double click would move the selection.
    if (app_timer_id != 48 || !mouse_state.pending_click_curve) {
        const int32_t id = mouse_curve_at_cursor(graph_switch ? 0 : 1, selected, 1);
        if (id) {
            const CurveRecord* old = selected ? crv_find(selected) : nullptr;
            mouse_state.pending_click_curve = id;
            // The selection moves at once when there is no doubt: nothing was selected, the same
            // curve was hit, or the old curve is not under the point. Otherwise the wait is three
            // quarters of the double click time, 375 ms for a setting of 500.
            if (!old || id == selected || !curve_touched(old)) {
                mouse_timer_select();
            } else {
                // Two curves under the point: a double click within the wait acts on the
                // selected one, a single click moves the selection when the timer fires.
                app_timer_start(48, GetDoubleClickTime() * 3 / 4);
                mouse_state.pending_click_curve = id;
                // The old curve stays selected during the wait, so a double click still acts on
                // it.
                sel_set(selected, selected, SEL_CURVE);
            }
            return;
        }
    }
    // Reached when the click hit neither an axis nor a new curve: the selected axes of the graph
    // follow those of the curve that is still selected.
    if (const int32_t id = sel_selected_curve())
        if (GraphRecord* g = graph_current)
            if (const CurveRecord* c = crv_find(id))
                for (int k = 0; k < 3; ++k) g->axes_sel[k] = c->axes[k];
}

}  // namespace

// The public names are references into mouse_state. mouse_reset assigns to the same object, so
// they stay bound and show the default values after it.
int32_t& mouse_pencil_mode = mouse_state.pencil_mode;
int32_t& mouse_select_mode = mouse_state.select_mode;
uint8_t& mouse_move_data_mode = mouse_state.move_data_mode;
uint8_t& mouse_pending_pick = mouse_state.pending_pick;
uint8_t& mouse_pick_prompt_shown = mouse_state.pick_prompt_shown;
uint8_t& mouse_region_armed = mouse_state.region_armed;
uint8_t& mouse_region_handled = mouse_state.region_handled;
uint8_t& mouse_from_region = mouse_state.from_region;
uint8_t& mouse_double_click_mark = mouse_state.double_click_mark;
int32_t& mouse_pending_click_curve = mouse_state.pending_click_curve;
GraphRecord*& mouse_mirror_source = mouse_state.mirror_source;
uint8_t& mouse_mirror_axis = mouse_state.mirror_axis;
uint8_t& mouse_frame_handle_code = mouse_state.frame_handle_code;
uint8_t& mouse_grid_right_click = mouse_state.grid_right_click;
bool& mouse_text_hits = mouse_state.text_hits;

// The hit tests use this stored position, not the live cursor, so whoever handles a mouse message
// has to store its point before calling them.
POINT mouse_last_point() { return POINT{app_mouse_x, app_mouse_y}; }
void mouse_set_last_point(POINT p) {
    app_mouse_x = p.x;
    app_mouse_y = p.y;
}

// ---- modes, cursor, picks ----

void mouse_set_mode(int pencil, int select, int move_data) {
    // The pick has to be dropped before mouse_restore_cursor runs at the end, since that function
    // leaves the cursor alone while a pick is pending.
    mouse_state.pending_pick = 0;
    mouse_state.pick_prompt_shown = 0;
    tb_hold = 0;
    tb_status_refresh();
    mouse_state.pencil_mode = pencil ? 1 : 0;
    mouse_state.select_mode = select ? 1 : 0;
    mouse_state.move_data_mode = move_data ? 1 : 0;
    mouse_restore_cursor();
}

bool mouse_in_select_mode() { return mouse_state.select_mode && !mouse_state.move_data_mode; }

// The first condition that holds decides the shape: command file, pending pick, memory shortage,
// pencil, move data, arrow. Besides the cursor, a call outside move data mode also closes the file
// of the point picks.
void mouse_restore_cursor() {
    crosshair_erase();
    if (cmd_file_depth) tb_set_cursor(kBusy);
    else if (mouse_state.pending_pick) {
    } else if (!mem_ok) tb_set_cursor(TB_CURSOR_OOMC);
    else if (mouse_state.pencil_mode) tb_set_cursor(TB_CURSOR_PENCIL);
    else if (mouse_state.move_data_mode) tb_set_cursor(TB_CURSOR_FUDGE);
    else tb_set_cursor(kArrow);
    if (!mouse_state.move_data_mode) pick_close_dig_file();
}

// An unknown text_id gives an empty prompt, and the pick starts all the same. The next left or
// right press in a graph finishes it.
void mouse_start_pick(int mode, const char* argument, int text_id) {
    static const struct {
        int id;
        const char* text;
    } kPrompts[] = {{790, "Click on axis to use..."}, {791, "Click on axis to delete..."},
                    {792, "Click on axis to mirror..."}};
    const char* prompt = "";
    for (const auto& p : kPrompts)
        if (p.id == text_id) prompt = p.text;
    char text[48 + 80];
    if (argument && *argument) std::snprintf(text, sizeof text, "%.48s %s", prompt, argument);
    else std::snprintf(text, sizeof text, "%.48s", prompt);
    mouse_state.pending_pick = uint8_t(mode);
    tb_status_draw(text, 0, 0);
    mouse_state.pick_prompt_shown = 1;
    tb_set_cursor(kCross);
}

// ---- regions ----

int mouse_collect_regions(ViewportRecord* first, ViewportRecord** list, int count, int pass) {
    // A viewport is listed before its children, so later entries lie deeper or come later among
    // their siblings; mouse_run_region and mouse_panel_button_at_cursor rely on that order. An
    // invisible viewport hides its whole subtree.
    for (ViewportRecord* vp = first; vp; vp = vp->next) {
        if (!vp->visible) continue;
        const bool here = point_in(vp->box);
        if (here && fwe_region_in_pass(vp->region, pass)) {
            if (count < MOUSE_MAX_REGIONS) {
                list[count++] = vp;
            } else if (!mouse_state.overflow_reported) {
                mouse_state.overflow_reported = true;  // once per click, not a box per region
                msg_box("MAX_OLAP exceeded.  Pls report.");
            }
        }
        // In page view children are searched even when the mouse is outside their parent's box.
        // Otherwise a miss on the parent ends that branch.
        if (vp->child && (here || page_view_open)) count = mouse_collect_regions(vp->child, list, count, pass);
    }
    return count;
}

// Runs at most one region, and only while no menu is open, since app_menu_state is negative then.
void mouse_run_region(int count, ViewportRecord* const* list) {
    if (app_menu_state < 0 && mouse_state.region_armed && count > 0) {
        int best = -1;
        bool best_current = false;
        // The walk goes from the back and needs a strictly higher word to change its choice. With
        // A (word 5, another graph), B and C (both word 3, current graph), C is taken first, B
        // only equals it, and A loses for its graph.
        for (int i = count - 1; i >= 0; --i) {
            const bool current = graph_owning(list[i]->handle) == graph_current && graph_current;
            // A region of the current graph wins over any other graph's, wherever it lies in
            // the list; among the same kind the higher word, and of equal words the later one.
            const bool better =
                best < 0 || (current != best_current ? current : list[i]->region > list[best]->region);
            if (better) {
                best = i;
                best_current = current;
            }
        }
        const int32_t handle = list[best]->handle;
        GraphRecord* before = graph_current;
        // In page view the command must act on the graph that owns the region, so that graph is
        // current while it runs and the earlier one returns afterwards.
        if (page_view_open)
            if (GraphRecord* owner = graph_owning(handle)) graph_current = owner;
        mouse_state.region_handled = 1;
        mouse_state.from_region = 1;
        fwe_select(handle);
        fwe_run_region(0, handle);
        mouse_state.from_region = 0;
        mouse_state.region_armed = 0;
        if (page_view_open && before) graph_current = before;
    }
    // Cleared even when nothing ran, so the mark of a double click does not outlast its region
    // pass.
    mouse_state.double_click_mark = 0;
}

// ---- the press handlers ----

void mouse_left_down() {
    mouse_state.pick_prompt_shown = 0;
    ask_cancelled = 0;
    if (drag_mode_active) {  // a press during a drag ends it
        drag_mode_active = false;
        drag_key_wait = 0;
        return;
    }
    if (mouse_state.pending_pick) {
        const int pick = mouse_state.pending_pick;
        // Cleared before finish_pick runs, because mouse_left_click turns away a click while a
        // note pick is still pending.
        mouse_state.pending_pick = 0;
        if (!finish_pick(pick)) return;
    }
    // A press whose button is up again by the time it is handled is not taken. (A release
    // already waiting in the queue is not enough: the layer delivers a quick click's press
    // and release together.)
    if (GetKeyState(VK_LBUTTON) >= 0) return;
    int index = -1, number = 0;
    GraphRecord* icon = nullptr;
    if (tb_button_at(app_mouse_x, app_mouse_y, &index)) {
        tb_button_click(index, app_mouse_x);
        return;
    }
    // Page view skips both the icons and the area limit, so each press there reaches the region
    // pass.
    if (!page_view_open) {
        if (tb_icon_at(app_mouse_x, app_mouse_y, &icon, &number)) {
            app_on_timer(60, number);
            return;
        }
        if (!in_graph_area()) return;
    }
    region_pass(0);
    if (!mouse_state.region_handled) mouse_left_click();
    // In page view only a graph or the page itself may stay selected after a press; another kind
    // of selection is dropped.
    if (page_view_open && sel_state.kind != SEL_PAGE_GRAPH && sel_state.kind != SEL_PAGE) sel_set(-1, 0, 0);
}

// The crosshair and the highlight go first, before an action can redraw or move what lies under
// them. In page view the click is then wholly a matter of placing graphs.
void mouse_left_click() {
    crosshair_erase();
    sel_clear_highlight();
    if (page_view_open) {
        page_resize_graph();
        return;
    }
    GraphRecord* g = graph_current;
    if (!g || mouse_state.pending_pick == MOUSE_PICK_NOTE || !in_graph_area()) return;
    if (mouse_state.select_mode && arrow_pick()) return;
    bool graph_switch = false;
    if (object_shown(g->frame_vp)) {
        const int32_t* frame = obj_lookup(g->frame_vp)->box;
        const int grip = mouse_frame_hit(frame, 7);
        // A press inside the frame and off its grips skips the move and resize step. Everything
        // else goes through it, including a press outside the frame, where result 1 marks a switch
        // of graph and the click goes on in the new one.
        if (!(point_in(frame) && grip == 0)) {
            const int result = layout_move_resize_graph();
            graph_switch = result == 1;
            if (grip != 0 || result == 2) return;
        }
    }
    // Read again because the layout call may have changed the current graph.
    g = graph_current;
    if (!g) return;
    const int mods = app_modifier_keys();
    bool zoomed = false;
    if (mouse_state.pencil_mode) {
        arrow_draw_new();
    } else if (mouse_state.move_data_mode) {
        pick_point_click();
    } else {
        const int32_t selected = sel_state.kind == SEL_CURVE ? sel_selected_curve() : 0;
        if (graph_switch) xhair_layout();
        zoomed = click_zoom(graph_switch, mods) != 0;
        GraphRecord* record = nullptr;
        int title = -1;
        if (!zoomed && (title = mouse_title_at_cursor(&record, 0)) >= 0) {
            title_edit(record, title);
        } else if (!zoomed && (mods & kAlt)) {
            help_show_topic(256, 0, 0, 0);
            note_add(1);
        } else if (!zoomed) {
            click_axis_or_curve(graph_switch, selected);
        }
    }
    // After a switch the new graph is activated last, and not when the click zoomed. The cursor is
    // also restored here, because the curve search was told not to do it.
    if (graph_switch && !zoomed) {
        layout_activate_current(1);
        mouse_restore_cursor();
    }
}

// Runs either straight from the click or when timer 48 fires. The curve is looked up again because
// it may be gone after the wait. A curve that is already selected is only described on the status
// line again.
void mouse_timer_select() {
    const int32_t id = mouse_state.pending_click_curve;
    app_timer_stop();
    if (id && id != sel_selected_curve() && crv_find(id)) {
        sel_state.object_id = 0;
        crosshair_erase();
        select_curve(id);
    } else if (id && crv_find(id)) {
        describe_on_status(id);
    }
    const int mods = app_modifier_keys();
    if (id && crv_find(id) && (mods & kShift) && (mods & kCtrl)) crv_shift_drag(id);
}

void mouse_right_down() {
    if (page_view_open) {
        page_view_popup();
        return;
    }
    ask_cancelled = 0;
    // Outside page view this makes the graph under the mouse current, and the tests that follow
    // look at that graph.
    gwin_graph_at_cursor(0, 1, 0);
    GraphRecord* g = graph_current;
    if (!g) return;
    // A right press finishes a pending pick just as a left press does.
    if (mouse_state.pending_pick) {
        mouse_left_down();
        return;
    }
    // The order of these tests is their priority: the first object hit opens its menu and ends the
    // call. Grid lines come after curves, so a curve that crosses one wins, and the key selection
    // is left for a press that hit nothing.
    if (xhair_readout_at_mouse()) {
        xhair_popup();
        return;
    }
    if (in_legend(g)) {
        legend_popup();
        return;
    }
    if (const int32_t note = note_at_mouse(1); note && note_hit_test(note)) {
        note_popup(note, 0);
        return;
    }
    if (arrow_hit_test()) {
        arrow_popup(0);
        return;
    }
    GraphRecord* record = nullptr;
    if (const int title = mouse_title_at_cursor(&record, 0); title >= 0) {
        title_popup(title, record);
        return;
    }
    if (const int d = mouse_axis_at_cursor(&record); d >= 0) {
        axis_popup(d, record, 0);
        return;
    }
    if (const int32_t id = mouse_curve_at_cursor(1, sel_selected_curve(), 0)) {
        crv_popup(id, 0);
        return;
    }
    if (mouse_state.grid_right_click)
        if (const int d = mouse_grid_axis_at_cursor(); d >= 0) {
            axis_popup(d, graph_current, 1);
            return;
        }
    crv_select_by_key();
}

void mouse_double_click() {
    // The returned graph is dropped on purpose here: the owner of the selected object stays
    // current for the rest of the double click.
    if (page_view_open && sel_state.object_id > 0) gwin_graph_of_object(sel_state.object_id);
    if (sel_state.kind == SEL_LINE) {
        arrow_props_open(sel_state.object_id);
        return;
    }
    bool taken = false;
    if (const int32_t note = note_at_mouse(0); note && note_hit_test(note)) {
        sel_clear_highlight();
        fwe_select(note);
        mouse_state.double_click_mark = 1;
        note_drag(1);
        taken = true;
    } else {
        // Outside page view the loop runs once, for the current graph. In page view it goes on
        // through the graphs that follow it in the list and stops at the first legend hit.
        for (GraphRecord* g = graph_current; g && !taken; g = page_view_open ? g->next : nullptr) {
            if (!in_legend(g)) continue;
            GraphRecord* before = graph_current;
            // mouse_legend_entry_hit works on graph_current, so the legend's graph is made current
            // just for that call.
            graph_current = g;
            mouse_legend_entry_hit(obj_lookup(g->legend_vp)->box, 1);
            graph_current = before;
            taken = true;
        }
    }
    if (taken) return;
    GraphRecord* record = nullptr;
    if (const int d = mouse_axis_at_cursor(&record); d >= 0) {
        axis_setup_dialog(d);
    } else if (const int32_t id = mouse_curve_at_cursor(1, sel_selected_curve(), 0)) {
        mouse_state.pending_click_curve = id;
        style_data_style(id);
    }
    // The mark has to be set before the pass, so that commands of regions can see it;
    // mouse_run_region clears it again.
    mouse_state.double_click_mark = 1;
    region_pass(1);
}

// ---- hit tests ----

int32_t mouse_curve_at_cursor(int restore_cursor, int32_t selected, int cycle) {
    // Finds the first touched curve, treating the list as a ring. With cycle set the search starts
    // behind the selected curve, so repeated clicks step through curves that overlap. For curves
    // A, B, C with A selected and A and C under the mouse, B misses and C is returned.
    GraphRecord* g = graph_current;
    int32_t found = 0;
    if (g && g->curves && object_box_has_mouse(g->plot_vp)) {
        tb_cursor_wait();
        CurveRecord* sel = selected ? crv_find(selected) : nullptr;
        CurveRecord* start = sel ? sel : g->curves;
        if (cycle && sel) start = sel->next ? sel->next : g->curves;
        CurveRecord* c = start;
        do {
            const bool skip = (cycle && c == sel) || c->kind == 1 || c->kind == 100;
            if (!skip && curve_touched(c)) {
                found = c->id;
                break;
            }
            c = c->next ? c->next : g->curves;
        } while (c != start);
        // The selected curve was skipped in the ring, so it is the answer only if no other curve
        // lies under the point.
        if (!found && cycle && sel && curve_touched(sel)) found = sel->id;
        // A caller that passes 0 has to put the wait cursor back itself.
        if (restore_cursor) mouse_restore_cursor();
    }
    return found;
}

int mouse_axis_object_hit(GraphRecord* record, int d) {
    if (!record || d < 0 || d > 2) return 0;
    for (int32_t obj : {record->axis_obj[d], record->axis_aux_obj[d]})
        if (obj > 0 && obj_exists(obj) && obj_hit_test(obj)) return 1;
    return 0;
}

// Returns the direction, or -1, with the record that owns the axis in out. A hit also has a side
// effect: it stores the axis in axes_sel of the owning graph, with 0 for the owner's own axis.
// Lower directions win, and the third is tried only for kinds above 99.
int mouse_axis_at_cursor(GraphRecord** out) {
    GraphRecord* g = graph_current;
    if (!g) return -1;
    const int dims = g->kind > 99 ? 3 : 2;
    for (int d = 0; d < dims; ++d) {
        GraphRecord* records[20] = {};
        const int n = axis_list_records(g, d, records);
        for (int i = 0; i < n; ++i) {
            if (!mouse_axis_object_hit(records[i], d)) continue;
            if (out) *out = records[i];
            GraphRecord* owner = g->owner ? g->owner : g;
            owner->axes_sel[d] = records[i] == owner ? 0 : records[i]->axis_role[d];
            return d;
        }
    }
    return -1;
}

int mouse_grid_axis_at_cursor() {
    GraphRecord* g = graph_current;
    if (!g) return -1;
    const int saved = dev_hit_tolerance;
    // The grid is tested with a fixed tolerance of 3. The old value must come back before the
    // function returns, because all hit tests share it.
    dev_hit_tolerance = 3;
    int found = -1;
    const int dims = g->kind > 99 ? 3 : 2;
    for (const GraphRecord* r : {static_cast<const GraphRecord*>(g), static_cast<const GraphRecord*>(g->alternate)}) {
        for (int d = 0; r && d < dims && found < 0; ++d)
            if (object_shown(r->grid_obj[d]) && obj_hit_test(r->grid_obj[d])) found = d;
        if (found >= 0) break;
    }
    dev_hit_tolerance = saved;
    graph_current = g;
    return found;
}

// The title kind is the outer loop, so a title of kind 0 in a later graph is found before one of
// kind 1 in the current graph.
int mouse_title_at_cursor(GraphRecord** out, int all_graphs) {
    for (int kind = 0; kind < 4; ++kind)
        for (GraphRecord* g = graph_current; g; g = all_graphs ? g->next : nullptr) {
            if (!object_shown(g->frame_vp)) continue;
            GraphRecord* records[20] = {};
            int n = 0;
            records[n++] = g;
            if (g->alternate) records[n++] = g->alternate;
            // The records are the graph, its alternate and the private axes of its curves, at most
            // 19 together; titles of private axes past that number are not tested.
            for (CurveRecord* c = g->curves; c && n < 19; c = c->next)
                if (c->private_axes) records[n++] = c->private_axes;
            for (int i = 0; i < n; ++i)
                if (object_shown(records[i]->title_obj[kind]) && object_box_has_mouse(records[i]->title_obj[kind])) {
                    if (out) *out = records[i];
                    return kind;
                }
        }
    return -1;
}

// Returns the entry count in the high half and the entry, counted from 1, in the low half, or 0
// without entries. A single click selects the curve. A double click edits its style when it falls
// on the sample at the left, and its text further right.
int mouse_legend_entry_hit(const int32_t box[4], int double_click) {
    GraphRecord* g = graph_current;
    if (!g) return 0;
    int n = 0;
    for (const CurveRecord* c = g->curves; c; c = c->next)
        if (c->legend && c->legend[0]) ++n;
    if (n == 0) {
        if (double_click) crv_named_command(1, "legend");
        return 0;
    }
    const POINT m = mouse_last_point();
    // The box is cut into equal bands. With three entries between y 100 and 160 a band is 20, and
    // y 125 gives 25 / 20 = 1, so entry 2 and the result (3 << 16) | 2. The clamp gives the rows
    // left over by the division to the last entry.
    const int band = std::max(1, (box[3] - box[1]) / n);
    const int entry = std::clamp((m.y - box[1]) / band, 0, n - 1) + 1;
    const CurveRecord* hit = nullptr;
    int k = 0;
    // The count uses the same condition as the one above, so a curve is always found and hit is
    // not null below.
    for (const CurveRecord* c = g->curves; c && !hit; c = c->next)
        if (c->legend && c->legend[0] && ++k == entry) hit = c;
    if (!double_click) {
        if (!page_view_open) select_curve(hit->id);
    } else if (m.x < box[0] + legend_sample_width) {
        sel_state.pending_verb = 0;
        style_data_style(hit->id);
    } else {
        legend_edit_text(hit->id);
    }
    return (n << 16) | entry;
}

// Takes the corner in doubled coordinates and halves them. With a tolerance of 3 and the top left
// corner at (100, 100), code 1 is centred at (103, 109) and code 2 at (109, 103), each reaching 3
// pixels either way.
int mouse_frame_corner_hit(int x2, int y2, int top) {
    const int t = dev_hit_tolerance;
    const int32_t x = x2 >> 1, y = y2 >> 1;
    const int sx = x <= mouse_state.corner_centre[0] ? 1 : -1;  // into the frame
    const int sy = top ? 1 : -1;
    // Top corners: 1 for the handle below, 2 beside; bottom corners: 2 above, 1 beside.
    if (near_point(x + sx * t, y + sy * 3 * t, t)) return top ? 1 : 2;
    if (near_point(x + sx * 3 * t, y + sy * t, t)) return top ? 2 : 1;
    return 0;
}

int mouse_frame_hit(const int32_t r[4], int mask) {
    // While one of these two timer actions is current, the code follows from the timer alone and
    // the mouse position is not looked at.
    if (app_current_timer == 51 || app_current_timer == 50) {
        mouse_state.frame_handle_code = uint8_t(app_current_timer == 51 ? 1 : 2);
        return mouse_state.frame_handle_code;
    }
    if (!point_in(r)) return 0;
    const POINT m = mouse_last_point();
    const int t = dev_hit_tolerance, b = layout_frame_border();
    const bool near_corner = (std::abs(m.y - r[1]) <= 2 * t || std::abs(m.y - r[3]) <= 2 * t) &&
                             (std::abs(m.x - r[0]) <= 2 * t || std::abs(m.x - r[2]) <= 2 * t);
    int result = 0;
    if (b == 0 || mask == 0) {
        if (near_corner) return -1;  // a corner: the callers need -1 itself
    } else {
        // With a border the grips are the strip between the frame and this inner box; inside it
        // only the caption counts.
        const int32_t inner[4] = {r[0] + b, r[1] + b, r[2] - b, r[3] - b};
        if (!point_in(inner)) {
            const int dl = m.x - r[0], dt = m.y - r[1], dr = r[2] - m.x, db = r[3] - m.y;
            // Bottom left and top right give 19, the other two corners 3. At the bottom left both
            // comparisons are true, at the top right both are false, so they are equal in each
            // case. Away from the corners the nearest side decides: 50 for top or bottom, 34 for
            // left or right.
            if (near_corner) result = ((db < dt) == (dl < dr)) ? 19 : 3;
            else if (page_view_open) result = 2;
            else result = std::min(dt, db) < std::min(dl, dr) ? 50 : 34;
        } else if (m.y < r[1] + layout_caption_height() && m.x > r[0] + 4 * t && m.x < r[2] - 4 * t) {
            // The caption stops four tolerances short of either side, which leaves the ends of the
            // strip out of the move area.
            result = 4;
        }
    }
    // mask chooses among the low bits, while the high four bits pass. Mask 7 keeps 19, 3 and 4
    // whole; mask 3 turns the caption's 4 into 0. The -1 above returns early because this step
    // would make it 247.
    result &= (mask | 0xF0);
    if (result == 0 && b == 0 && mask != 0) {
        const bool near_border = std::abs(m.x - r[0]) <= 2 * t || std::abs(m.x - r[2]) <= 2 * t ||
                                 std::abs(m.y - r[1]) <= 2 * t || std::abs(m.y - r[3]) <= 2 * t;
        if (near_border) {
            // This has to be set before the corner tests, which use it to tell the left corners
            // from the right ones.
            mouse_state.corner_centre[0] = (r[0] + r[2]) / 2;
            const int32_t corners[4][3] = {{r[0], r[1], 1}, {r[2], r[1], 1}, {r[0], r[3], 0}, {r[2], r[3], 0}};
            for (const auto& c : corners)
                if (const int code = mouse_frame_corner_hit(2 * c[0], 2 * c[1], c[2])) {
                    mouse_state.frame_handle_code = uint8_t(code);
                    return code;
                }
        }
    }
    return result;
}

int mouse_panel_button_at_cursor() {
    if (app_menu_state >= 0) return 0;
    ViewportRecord* list[MOUSE_MAX_REGIONS + 1] = {};
    mouse_state.overflow_reported = false;
    const int count = mouse_collect_regions(fwe_top, list, 0, 0);
    // Takes the last region collected, unlike mouse_run_region, which compares the words. Commands
    // outside 21 to 37 count as no button.
    if (count == 0) return 0;
    const int command = fwe_region_command(list[count - 1]->region);
    return command >= 21 && command <= 37 ? command : 0;
}

// ---- graph lookups ----

GraphRecord* gwin_graph_of_object(int32_t handle) {
    // Makes the owner of the object current and returns the graph that was current before, so that
    // a caller can put it back. Without an owner nothing changes.
    GraphRecord* before = graph_current;
    if (GraphRecord* owner = graph_owning(handle)) graph_current = owner;
    return before;
}

GraphRecord* gwin_graph_under_cursor() { return first_graph_where(frame_has_mouse); }

// Outside page view the graph found becomes the current one and is returned. In page view keep
// decides: with it the graph found becomes current and the earlier one is returned for restoring;
// without it the graph found is returned and the current one stays. When no graph is hit, need
// asks for null instead of the current graph.
GraphRecord* gwin_graph_at_cursor(int, int keep, int need) {
    GraphRecord* before = graph_current;
    GraphRecord* found = gwin_graph_under_cursor();
    if (!found) return need ? nullptr : before;
    if (!page_view_open) {
        if (found != before) graph_make_current(found, 0);
        return graph_current;
    }
    graph_current = found;
    if (keep) return before;
    graph_current = before;
    return found;
}

void gwin_repaint_rect(const int32_t rect[4]) {
    GraphRecord* g = graph_current;
    if (!g || !fwe_output_enabled() || !app_main_window) return;
    sel_blink_start(0);
    crosshair_erase();
    if (object_shown(g->frame_vp)) {
        const int32_t* f = obj_lookup(g->frame_vp)->box;
        // A rectangle wholly inside the current frame needs only that frame's subtree redrawn. One
        // that crosses its edge may touch other graphs, so the visible top level viewports are
        // redrawn for it instead.
        if (rect[0] >= f[0] && rect[1] >= f[1] && rect[2] <= f[2] && rect[3] <= f[3]) {
            fwe_redraw_rect(g->frame_vp, rect);
            // The rectangle reaches into the status strip, which is not part of the frame, so the
            // bars are marked for a redraw of their own.
            if (rect[3] >= tb_status_top()) tb_redraw_all = 1;
            return;
        }
    }
    for (ViewportRecord* v = fwe_top; v; v = v->next)
        if (v->visible && (v->kind == FWE_KIND_ORDINARY || v->kind == FWE_KIND_BACKGROUND))
            fwe_redraw_rect(v->handle, rect);
}

void mouse_reset() { mouse_state = MouseState{}; }
