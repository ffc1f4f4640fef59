// Curve picking and the curve menu.
#include "plot/shell/curve_menu.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plot/analysis/equation.h"
#include "plot/data/coldef.h"
#include "plot/data/command_line.h"
#include "plot/graph/autorange.h"
#include "plot/graph/graph.h"
#include "plot/graph/legend.h"
#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/platform/win_messages.h"
#include "plot/render/curve_style.h"
#include "plot/render/extents.h"
#include "plot/render/redraw.h"
#include "plot/shell/messages.h"
#include "plot/shell/mouse.h"
#include "plot/shell/prompts.h"
#include "plot/shell/selection.h"
#include "plot/shell/settings.h"
#include "plot/shell/startup.h"
#include "plot/shell/toolbar.h"
#include "plot/shell/undo.h"
#include "plot/shell/dispatch.h"
#include "plot/shell/drag.h"
#include "plot/shell/help.h"
#include "plot/render/curve_2d.h"
#include "plot/render/transform.h"
#include "plot/kernel/draw.h"
#include "plot/data/clipboard.h"

// Lets the user pick a curve of the current graph by key, from a list or through a popup menu, and
// then deletes, restyles, reorders, copies or moves it. Curves are passed around by id and looked
// up again after a step that may have removed them; a missing id gives null. Deletion runs from
// crv_delete through crv_unlink_and_free to crv_free_record, where undo may take over the record.
// A Space pick runs its own message loop until crv_key_wait is cleared, and the key left in
// crv_end_key then chooses the action.
uint8_t crv_tags_on = 0;
CurveRecord* crv_picked = nullptr;
uint8_t crv_key_wait = 0;
// Zero means that the pick ended without an action; other values than 0 and 1 are characters,
// lower-cased before they are used.
int crv_end_key = 0;
long crv_pick_loop_turns = 0;

namespace {

// The curve list belongs to the owner when the current record has one, so list access goes through
// here instead of graph_current->curves. The result is null when there is no current graph.
GraphRecord* owner_graph() {
    GraphRecord* g = graph_current;
    return g && g->owner ? g->owner : g;
}

int count_curves(const GraphRecord* g) {
    int n = 0;
    for (const CurveRecord* c = g ? g->curves : nullptr; c; c = c->next) ++n;
    return n;
}

// The rows of a curve can be spread over a chain of blocks, so the total is a sum; crv_delete
// compares it with its limit for undo.
int curve_rows(const CurveRecord* c) {
    int n = 0;
    for (const DataBlock* b = c->blocks; b; b = b->next) n += b->rows;
    return n;
}

// Compares addresses without reading through crv_picked, so the test works even when the pointer
// belongs to another graph's list.
bool picked_in_list(const GraphRecord* g) {
    for (const CurveRecord* c = g ? g->curves : nullptr; c; c = c->next)
        if (c == crv_picked) return true;
    return false;
}

// The name part of a path.
const char* base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Takes the handle by reference and zeroes it, so a second call on the same field does nothing.
// Zero and negative handles count as no object.
void delete_object(int32_t& handle) {
    if (handle > 0 && obj_exists(handle)) obj_delete(handle);
    handle = 0;
}

// Empties the drawing but keeps the object and its handle, because the record that holds the
// handle may still go to undo.
void clear_object(int32_t handle) {
    if (handle > 0 && obj_exists(handle)) dl_clear(handle);
}

}  // namespace

// Valid ids start at 1. Zero and negative numbers give null at once, which includes the -1 that
// other functions here use for all curves.
CurveRecord* crv_find(int32_t id) {
    if (id <= 0) return nullptr;
    for (CurveRecord* c = owner_graph() ? owner_graph()->curves : nullptr; c; c = c->next)
        if (c->id == id) return c;
    return nullptr;
}

CurveRecord* crv_find_or_abort(int32_t id) {
    if (CurveRecord* c = crv_find(id)) return c;
    trace_printf("crv_find_or_abort: no curve %d\n", id);
    trace_abort();
}

// Takes the curve out of the list without freeing it; the caller then owns the record and either
// frees it or links it in again.
void crv_unlink(CurveRecord* curve) {
    GraphRecord* g = owner_graph();
    if (!g || !curve) return;
    // Walking the address of the link instead of the curve lets the head and a later curve be
    // removed by the same assignment.
    for (CurveRecord** link = &g->curves; *link; link = &(*link)->next)
        if (*link == curve) {
            *link = curve->next;
            break;
        }
    // The old successor is lost here, so a caller that walks the list must read next before it
    // unlinks.
    curve->next = nullptr;
    // The picked pointer must not outlive the curve's place in the list, since the record may be
    // freed next. A caller that relinks the curve sets it again.
    if (crv_picked == curve) crv_picked = nullptr;
}

// Builds the text as legend or column name, then file or equation, then digit tag. The buffer
// needs CRV_DESCRIBE_MAX + 9 bytes at least: 80 characters, 8 for " (tag=9)" and the terminator.
// An unknown id leaves an empty string.
void crv_describe(char* out, int32_t id, int with_file, int with_column, int with_tag) {
    out[0] = 0;
    const CurveRecord* c = crv_find(id);
    if (!c) return;
    char text[CRV_DESCRIBE_MAX + 1] = "";
    if (c->legend && c->legend[0]) {
        // The size 61 keeps 60 characters of the legend, so that a short file name still fits in
        // the 80 of the whole text.
        std::snprintf(text, 61, "%s", c->legend);
    } else if (with_column) {
        if (const ColumnNameNode* n = coldef_find_value_column_name(c)) std::snprintf(text, sizeof text, "%s", n->name);
    }
    if (with_file && c->source && c->source[0]) {
        char file[CRV_DESCRIBE_MAX + 24] = "";
        if (c->computed_points > 0) {  // a computed curve: its equation
            // Twenty characters of the equation, three dots and the terminator fill the 24 bytes
            // exactly.
            std::snprintf(file, 24, "%.20s%s", c->source, std::strlen(c->source) > 20 ? "..." : "");
        } else if (app_scratch_path[QM_TMP].empty() || c->source != app_scratch_path[QM_TMP]) {
            const char* name = base_name(c->source);
            const int col = coldef_value_column(c);
            const char* def = c->column_def;
            // Counts the columns whose letter in column_def equals that of the value column. With
            // "xyy" and value column 2 the count is 2, so the file name alone would fit two curves
            // and ", column 3" is added; the printed number counts from 1.
            int same = 0;
            if (def && col >= 0 && col < int(std::strlen(def)))
                for (const char* p = def; *p; ++p) same += *p == def[col];
            if (same > 1) std::snprintf(file, sizeof file, "%.60s, column %d", name, col + 1);
            else std::snprintf(file, sizeof file, "%.60s", name);
        }
        if (file[0]) {
            if (!text[0]) {
                std::snprintf(text, sizeof text, "%s", file);
            } else if (std::strlen(text) + 2 + std::strlen(file) <= CRV_DESCRIBE_MAX) {
                // The file part is added whole or not at all. After a legend of 60 characters and
                // the ", " a name of 18 still fits in 80, while one of 19 is dropped.
                const std::string joined = std::string(text) + ", " + file;
                std::snprintf(text, sizeof text, "%s", joined.c_str());
            }
        }
    }
    std::strcpy(out, text);
    // Tag 0 is not searched, as it follows the key commands' curve. When several digits are bound
    // to the curve, the lowest is shown.
    if (with_tag)
        for (int t = 1; t <= 9; ++t)
            if (eqn_tag_curve[t] == id) {
                std::snprintf(out + std::strlen(out), 16, " (tag=%d)", t);
                break;
            }
}

void crv_status_text(int32_t id, const char* text) { tb_status_draw(text, id, 0); }

// Returns the answer as a lower-case letter, or 0 for cancel, so callers have to test both 'n' and
// 0. Without a question the answer is 'y': that is the case under remote control, and when
// confirmation is switched off and force is 0. The format needs one %s for the word.
int crv_confirm(const char* format, const char* word, int no_undo, int force) {
    char question[160];
    std::snprintf(question, sizeof question, format, word);
    if (no_undo) std::strncat(question, " (no undo)", sizeof question - std::strlen(question) - 1);
    char answer[4] = "y";
    if (!remote_running && (force || app_settings.safety_confirm_deletes)) {
        answer[0] = 0;
        msg_yes_no_cancel(question, answer, 0);
        if (!answer[0]) return 0;  // cancelled
    }
    return std::tolower(static_cast<unsigned char>(answer[0]));
}

// Removes the curve from the list and the screen objects, then hands the record on. It clears the
// objects first, while their handles can still be read from the record. The pointer must not be
// used afterwards.
void crv_unlink_and_free(int32_t id) {
    CurveRecord* c = crv_find(id);
    if (!c) return;
    crv_unlink(c);
    clear_object(c->id);
    // Private axes have objects of their own, which clearing the curve's object does not reach.
    if (GraphRecord* axes = c->private_axes)
        for (int d = 0; d < 2; ++d) {
            clear_object(axes->axis_obj[d]);
            clear_object(axes->axis_aux_obj[d]);
            clear_object(axes->grid_obj[d]);
        }
    crv_free_record(c);
}

// Ends the life of a record that is already out of the list. Data shared with another curve are
// detached and stay; data of its own are offered to undo together with the record; whatever undo
// does not take is freed. A curve without blocks goes straight to freeing.
void crv_free_record(CurveRecord* c) {
    if (!c) return;
    if (c->blocks && graph_chain_in_use(c->blocks, c)) {
        c->blocks = nullptr;  // another curve goes on using the data
    } else if (c->blocks) {
        const GraphRecord* g = owner_graph();
        // A nonzero result means that undo now holds this very pointer, so neither the objects nor
        // the contents may be touched after it.
        if (undo_push(11, g ? g->frame_vp : 0, 0, nullptr, nullptr, reinterpret_cast<intptr_t>(c), 0, 0))
            return;  // kept whole for undo
    }
    delete_object(c->id);
    if (GraphRecord* axes = c->private_axes) {
        for (int d = 0; d < 2; ++d) {
            delete_object(axes->axis_aux_obj[d]);
            delete_object(axes->axis_obj[d]);
            delete_object(axes->grid_obj[d]);
        }
        for (int32_t& t : axes->title_obj) delete_object(t);
    }
    // The contents are reached through the record, so they go before the record returns to the
    // pool.
    cstyle_free_curve_contents(c);
    mem_pool_free(c);
}

// Deletes one curve, or all of them for -1, and returns 1 when something was deleted, 0 when
// nothing was found or the user declined. The question comes first, so a refusal leaves data,
// columns and drawing as they were.
int crv_delete(int32_t id) {
    GraphRecord* g = owner_graph();
    CurveRecord* c = id == -1 ? nullptr : crv_find(id);
    if (!g || (id != -1 && !c) || (id == -1 && !g->curves)) return 0;
    bool undoable = true;
    int answer = 'y';
    if (id == -1) {
        answer = crv_confirm("Delete %s?", "all curves", 1, 0);
        // Clearing this keeps undo_user_edit at 0 during the deletion. A curve of 999 rows goes
        // without a question and with the flag raised; one of 1000 rows goes through crv_confirm
        // with "(no undo)".
        undoable = false;
    } else if (curve_rows(c) >= 1000) {
        answer = crv_confirm("Delete %s?", "curve", 1, 0);
        undoable = false;
    }
    // Both a no and a cancel put a description back in the status line; for all curves it is that
    // of the first.
    if (answer == 'n' || answer == 0) {
        char text[CRV_DESCRIBE_MAX + 20];
        crv_describe(text, id == -1 ? g->curves->id : id, 1, 1, 1);
        crv_status_text(id, text);
        return 0;
    }
    // Only now, with the deletion certain, the other curves of the same data stop using the
    // deleted curve's column.
    if (c && coldef_value_column(c) >= 0) coldef_ignore_curve_column(c, 1, 0, 1);
    // Both facts are read now because c may be freed in the loop below.
    const bool full = c && c->kind == GRAPH_XY && c->axes[0] + c->axes[1] > 10;
    const bool contour = c && c->kind == GRAPH_CONTOUR;
    if (id != -1 && undoable) undo_user_edit = 1;
    dev_begin();
    // Each turn takes the head of the list, which crv_unlink_and_free removes, so the loop for all
    // curves ends on an empty list. A single deletion leaves after one turn.
    for (;;) {
        CurveRecord* victim = id == -1 ? g->curves : c;
        if (!victim) break;
        // The replay needs the curve's drawing and must come before the record and its objects are
        // cleared. It is skipped when the whole graph is redrawn afterwards.
        if (!full) redraw_replay_curve(victim->id, 21);
        crv_unlink_and_free(victim->id);
        g->modified = 1;
        if (id != -1) break;
    }
    // Lowered before the redraws, so that just the deletion itself runs with the flag raised.
    undo_user_edit = 0;
    if (full) {
        redraw_graph(3);
    } else {
        if (contour) redraw_plot_area();
        if (g->legend_on) legend_refresh();
        if (g->plot_vp > 0 && obj_exists(g->plot_vp)) fwe_redraw(g->plot_vp);
        if (g->kind >= GRAPH_SURFACE) redraw_axis_objects(3, 1);
    }
    dev_end();
    sel_set(0, 0, -1);
    mouse_restore_cursor();
    if (g->kind < GRAPH_SURFACE)
        for (int d = 0; d < 2; ++d) {
            // The ends of axis d lie at d and d + 2: x uses 0 and 2, y uses 1 and 3. The old pair
            // is kept because axis_data_extent replaces it, and a change at either end sets both
            // ends of that axis to automatic.
            const double lo = g->extent[d], hi = g->extent[d + 2];
            axis_data_extent(d, 0, 0, 0, 0);
            if (g->extent[d] != lo || g->extent[d + 2] != hi) g->auto_end[d] = g->auto_end[d + 2] = 1;
        }
    extent_graph_z_range();
    return 1;
}

// Steps through the list and wraps: after curves A, B and C comes A again. With for_keys the
// caller does the selecting itself; otherwise the curve is selected and described here. Returns
// null for a graph without curves.
CurveRecord* crv_next(int for_keys) {
    GraphRecord* g = owner_graph();
    sel_blink_step();
    if (!g || !g->curves) return nullptr;
    CurveRecord* selected = sel_state.kind == SEL_CURVE ? crv_find(sel_state.object_id) : nullptr;
    // A curve selected by other means since the last pick is taken first, so stepping goes on from
    // the selection the user sees.
    if (for_keys && selected && selected != crv_picked) {
        crv_picked = selected;
    } else if (!crv_picked || !picked_in_list(g) || !crv_picked->next) {
        // Start or wrap: nothing is picked, the pick is not in this graph's list, or it was the
        // last curve. Membership is tested before next is read, as the pointer may belong to
        // another graph.
        crv_picked = g->curves;
    } else {
        crv_picked = crv_picked->next;
    }
    if (!for_keys) {
        sel_set(crv_picked->id, crv_picked->id, SEL_CURVE);
        crv_status_text(crv_picked->id, nullptr);
    }
    return crv_picked;
}

// Moves the pick one curve back, so that the following crv_next returns the same curve once more.
// The list is singly linked, so the predecessor is found by a walk from the head.
void crv_pick_previous() {
    GraphRecord* g = owner_graph();
    if (!g || !crv_picked || !picked_in_list(g)) return;
    if (crv_picked == g->curves) {
        crv_picked = nullptr;  // the next crv_next starts at the head again
        return;
    }
    for (CurveRecord* c = g->curves; c; c = c->next)
        if (c->next == crv_picked) {
            crv_picked = c;
            return;
        }
}

// Binds digits 1 to 8 to the first eight curves in list order; tag 9 and digits past the last
// curve keep their old ids. Tag 0 takes the selected curve, or the first one when none is
// selected, and becomes the selection.
void crv_init_tags() {
    GraphRecord* g = owner_graph();
    if (!crv_tags_on || !g || !g->curves) return;
    int t = 1;
    for (CurveRecord* c = g->curves; c && t <= 8; c = c->next) eqn_tag_curve[t++] = c->id;
    const int32_t selected = sel_selected_curve();
    eqn_tag_curve[0] = selected ? selected : eqn_tag_curve[1];
    sel_state.object_id = eqn_tag_curve[0];
    sel_state.kind = SEL_CURVE;
}

// Does nothing unless a pick is waiting, so it can be called at other times without leaving a
// stray key behind.
void crv_key_wait_end(int key) {
    if (!crv_key_wait) return;
    crv_end_key = key;
    crv_key_wait = 0;
}

namespace {

// The status hint of a picked curve.
void pick_hint(const CurveRecord* c) {
    const GraphRecord* g = owner_graph();
    char description[CRV_DESCRIBE_MAX + 20];
    crv_describe(description, c->id, 1, 1, 1);
    std::string keys = "(<del>=delete; ^C=copy; ";
    int legends = 0;
    for (const CurveRecord* k = g->curves; k; k = k->next) legends += k->legend && k->legend[0];
    // Moving a curve within the legend is offered when at least two curves have legend text, the
    // legend is shown and this curve has text itself.
    if (legends > 1 && g->legend_on && c->legend && c->legend[0]) keys += "t=top of legend, b=bottom; ";
    const GraphRecord* alt = g->alternate;
    if (alt || graph_current->owner) {
        const GraphRecord* r = alt ? alt : graph_current;
        const bool x = r->axes_sel[0] == 1 || graph_current->owner, y = r->axes_sel[1] == 1 || graph_current->owner;
        if (x || y) keys += std::string(x && y ? "x,y" : x ? "x" : "y") + "=swap axis  ";
    }
    // The blank after the last entry becomes the closing bracket: "^C=copy; " ends as "^C=copy;)".
    if (!keys.empty() && keys.back() == ' ') keys.back() = ')';
    char text[200];
    std::snprintf(text, sizeof text, "%s %19s", description, keys.c_str());
    crv_status_text(c->id, text);
}

// Waits for the end key of a Space pick: the picked curve flashes on a thread timer while the
// loop sleeps in GetMessage, so waiting costs nothing between messages.
void wait_for_end_key(const CurveRecord* c) {
    // A timer without a window posts WM_TIMER with a null window handle, so the loop knows it by
    // the returned id.
    const UINT_PTR timer = SetTimer(nullptr, 0, CRV_BLINK_MS, nullptr);
    MSG m;
    while (crv_key_wait) {
        ++crv_pick_loop_turns;
        const BOOL got = GetMessage(&m, nullptr, 0, 0);
        // GetMessage gives 0 for a quit and -1 for an error. Both end the pick without an action,
        // but just the quit is posted again.
        if (got <= 0) {  // a quit ends the pick; the outer loop sees the quit again
            if (got == 0) PostQuitMessage(int(m.wParam));
            crv_key_wait_end(0);
            break;
        }
        if (m.message == WM_TIMER && !m.hwnd && m.wParam == timer) {
            if (obj_exists(c->id)) sel_blink_step();
            continue;
        }
        // The end keys of the pick: taken here, so no other handler sees them as well.
        if (m.message == WM_CHAR && m.wParam != ' ') {
            const int ch = int(m.wParam);
            crv_key_wait_end(ch == 3 ? 'o' : ch == 24 ? 'p' : ch);  // Ctrl+C copies, Ctrl+X cuts
            continue;
        }
        // Delete produces no WM_CHAR and has to be caught as a key press. Backspace is caught here
        // too, before TranslateMessage could turn it into a character.
        if (m.message == WM_KEYDOWN && (m.wParam == VK_DELETE || m.wParam == VK_BACK)) {
            crv_key_wait_end(1);
            continue;
        }
        // Letting go of Space without another key ends the pick with no action. The blanks that a
        // held Space repeats are excluded from the character test above.
        if ((m.message == WM_KEYUP && m.wParam == VK_SPACE) || m.message == WM_RBUTTONUP) {
            crv_key_wait_end(0);
            continue;
        }
        // This call makes the WM_CHAR messages that the test above waits for, so leaving it out
        // would lose the letter and digit keys.
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    KillTimer(nullptr, timer);
}

// Carries out the end key of a pick. Delete and cut may free the curve, so the caller must not use
// c afterwards but look its id up again. A digit binds that tag to the curve, and an unknown key
// does nothing.
void bind_or_act(CurveRecord* c, int key) {
    GraphRecord* g = owner_graph();
    switch (key) {
    case 1: crv_delete(c->id); return;
    case 'c': {
        // Styles run from 0 to 13 and wrap: 12 becomes 13, and 13 becomes 0.
        c->style = uint8_t(c->style >= 13 ? 0 : c->style + 1);
        cstyle_cycling = 1;
        cstyle_restyle_curve(c->id);
        cstyle_cycling = 0;
        return;
    }
    case 't':
    case 'b':
        crv_unlink(c);
        // After the unlinking the list is empty if this was the only curve; then 'b' has no last
        // curve to append to and takes the head branch as well.
        if (key == 't' || !g->curves) {
            c->next = g->curves;
            g->curves = c;
        } else {
            CurveRecord* last = g->curves;
            while (last->next) last = last->next;
            last->next = c;
        }
        // crv_unlink has just cleared the pick, so it is set again for the next step.
        crv_picked = c;
        legend_refresh();
        return;
    case 'o':
    case 'p': {
        // Messages are off just for the copy, and the earlier setting comes back whether or not
        // the copy succeeded.
        const uint8_t saved = app_messages_on;
        app_messages_on = 0;
        const bool copied = clip_copy_curve_text(c->id);
        app_messages_on = saved;
        if (key == 'p' && copied) crv_delete(c->id);  // a cut whose copy failed keeps the curve
        return;
    }
    case 'x':
    case 'y':
        trace_printf("swap axis of curve %d is not available yet\n", c->id);
        return;
    default:
        if (key >= '0' && key <= '9') eqn_tag_curve[key - '0'] = c->id;
        return;
    }
}

}  // namespace

// Picks the next curve, flashes it while Space is held, and acts on the key that ended the wait.
// The id is kept apart from the pointer because the action may delete the curve.
void crv_select_by_key() {
    CurveRecord* c = crv_next(1);
    if (!c) return;
    const int32_t id = c->id;
    crosshair_erase();
    sel_set(id, id, SEL_CURVE);
    crv_init_tags();
    pick_hint(c);
    if (obj_exists(id)) fwe_select(id);
    // The selection id is zero during the wait and is put back before the action runs.
    const int32_t saved_id = sel_state.object_id;
    sel_state.object_id = 0;
    // Cleared before the wait flag is raised, so that a key of an earlier pick cannot be taken for
    // this one's.
    crv_end_key = 0;
    // Windows counts these calls, so each hide needs its matching show after the wait.
    ShowCursor(FALSE);
    crv_key_wait = 1;
    wait_for_end_key(c);
    ShowCursor(TRUE);
    const int key = std::tolower(crv_end_key);
    sel_state.object_id = saved_id;
    sel_blink_start(0);
    bind_or_act(c, key);
    if (CurveRecord* still = crv_find(id)) {
        sel_set(id, id, SEL_CURVE);
        // Stepping back makes the next Space return to the same curve, so that pressing 'c' again
        // and again runs through the styles of one curve.
        if (key == 'c' || key == 'x' || key == 'y') crv_pick_previous();
        (void)still;
    }
    crv_end_key = 0;
}

// Asks for a curve and returns its id, -1 for all curves, or 0 when there are none or the user
// cancels. A graph with a single curve answers without a prompt, even when all curves are allowed.
int32_t crv_choose(const char* word, int allow_all) {
    GraphRecord* g = owner_graph();
    const int n = count_curves(g);
    std::string w = word ? word : "";
    if (n == 0) {
        std::string verb = w;
        // Turns the activity into a verb: "editing" gives "There are no curves to edit".
        if (verb.size() > 3 && verb.compare(verb.size() - 3, 3, "ing") == 0) verb.resize(verb.size() - 3);
        msg_concat3("There are no ", "curves to ", verb.c_str());
        return 0;
    }
    if (n == 1) {
        sel_set(0, 0, -1);
        for (int d = 0; d < 3; ++d) g->axes_sel[d] = g->curves->axes[d];
        return g->curves->id;
    }
    // Every curve is listed: a list that stopped at 100 left the others out of reach.
    std::vector<std::string> texts;
    std::vector<int32_t> ids;
    int number = 1;
    for (const CurveRecord* c = g->curves; c; c = c->next, ++number) {
        char description[CRV_DESCRIBE_MAX + 20];
        crv_describe(description, c->id, app_settings.legend_file_column, app_settings.legend_column_name, 1);
        char entry[CRV_DESCRIBE_MAX + 40];
        // The part before the bar is the answer the entry stands for, padded to two places, as in
        // " 3| #".
        std::snprintf(entry, sizeof entry, "%2d| #%6s%s", number, "", description);
        texts.push_back(entry);
        ids.push_back(c->id);
    }
    if (allow_all) texts.push_back(" a|all curves");
    texts.push_back(" |cancel");
    std::vector<const char*> list;
    // The list points into the strings of texts, so texts must not change from here until the
    // prompt returns.
    for (const std::string& t : texts) list.push_back(t.c_str());
    list.push_back(nullptr);
    while (!w.empty() && w.back() == '.') w.pop_back();
    char prompt[120];
    std::snprintf(prompt, sizeof prompt, "Select data set for %s:", w.c_str());
    char answer[16] = "";
    const int kind = int(texts.size()) <= CRV_LIST_PROMPT_MAX ? ASK_KIND_DIALOG : ASK_KIND_LIST;
    if (!ask_choice(prompt, answer, sizeof answer - 1, list.data(), kind)) return 0;
    const char* a = answer;
    while (*a == ' ') ++a;
    if (allow_all && std::tolower(static_cast<unsigned char>(a[0])) == 'a' && a[1] == 0) return -1;
    // Numbers count from 1 and are compared without padding: the answer " 3" loses its blank
    // above, matches "3" at i = 2 and returns ids[2]. An answer that matches nothing falls through
    // to 0.
    for (size_t i = 0; i < ids.size(); ++i) {
        char key[8];
        std::snprintf(key, sizeof key, "%d", int(i + 1));
        if (std::strcmp(key, a) == 0) {
            sel_set(ids[i], ids[i], SEL_CURVE);
            return ids[i];
        }
    }
    return 0;
}

// With key 0 the menu is shown and its answer used; another key runs that entry directly, which is
// how Cut and Copy arrive with 'u' and 'c'.
void crv_popup(int32_t id, int key) {
    CurveRecord* c = crv_find(id);
    if (!c) return;
    // crv_run_command is given an operation but no curve, so the curve has to be selected
    // beforehand.
    sel_set(id, id, SEL_CURVE);
    if (key == 0) {
        std::vector<const char*> items = {"p|&Properties...", "e|&Edit data", "l|&Legend..."};
        if (c->kind == GRAPH_XY) items.push_back("v|Pri&vate axes...");
        items.push_back("");
        items.push_back("u|C&ut");
        items.push_back("c|&Copy");
        items.push_back("d|&Delete curve");
        items.push_back("o|M&ove    ^<shft>click");
        // The separator is added only when at least one of the preference entries will follow it.
        const bool prefs = c->marks || c->connect || c->bars || c->x_error_bars || c->y_error_bars;
        if (prefs) items.push_back("");
        if (c->marks) items.push_back("m|&Marker Prefs...");
        if (c->connect) items.push_back("n|Li&ne Chart Prefs...");
        if (c->bars) items.push_back("b|&Bar Chart Prefs...");
        if (c->x_error_bars || c->y_error_bars) items.push_back("r|E&rror Bar Prefs...");
        items.push_back(" |cancel");
        items.push_back(nullptr);
        key = ask_key_choice(items.data(), nullptr);
    }
    switch (key) {
    case 'u': crv_run_command(15); break;
    case 'c': crv_run_command(16); break;
    case 'd': crv_delete(id); break;
    case 'e': crv_run_command(31); break;
    case 'l': crv_run_command(1); break;
    case 'o': {
        // Using the menu has moved the cursor. It goes back to the last mouse point, which is also
        // where crv_shift_drag starts its band.
        const POINT at = mouse_last_point();
        mouse_warp_cursor(at.x, at.y);
        crv_shift_drag(id);
        break;
    }
    case 0: break;
    default: {
        char text[80];
        std::snprintf(text, sizeof text, "curve menu item '%c' is not available yet.", key);
        tb_status_draw(text, id, 0);
        trace_printf("%s\n", text);
        break;
    }
    }
    // The action may have deleted the curve, so it is selected again only if the id is still
    // found.
    if (crv_find(id)) sel_set(id, id, SEL_CURVE);
}

// ---- shifting a curve by dragging it ----

namespace {

bool is_value(float v) { return v != DATA_MISSING && v != DATA_INF_PLUS && v != DATA_INF_MINUS; }

// The move of one coordinate: a factor on a logarithmic axis (unless the start is zero),
// else a difference; false when it changes nothing.
struct AxisShift {
    bool factor = false;
    double amount = 0;
    bool moves() const { return factor ? amount != 1.0 : amount != 0.0; }
    float apply(float v) const { return factor ? float(v * amount) : float(v + amount); }
};
// A drag from 10 to 100 gives the factor 10 on a logarithmic axis, so 5 becomes 50; on a linear
// axis it gives the difference 90, so 5 becomes 95.
AxisShift axis_shift(double from, double to, int log) {
    AxisShift s;
    if (log && from != 0) {
        s.factor = true;
        s.amount = to / from;
    } else {
        s.amount = to - from;
    }
    return s;
}

}  // namespace

// Rewrites the x and y values in place in all blocks, moves the stored extents by the same
// amounts, and then replaces the drawing. A drag that moves neither coordinate returns before
// anything is marked as modified.
void crv_shift_data(int32_t id, float x1, float y1, float x2, float y2, int log_x, int log_y) {
    CurveRecord* c = crv_find(id);
    GraphRecord* g = owner_graph();
    if (!c || !g) return;
    const AxisShift sx = axis_shift(x1, x2, log_x), sy = axis_shift(y1, y2, log_y);
    if (!sx.moves() && !sy.moves()) return;
    const int stride = std::max(1, int(c->values_per_row));
    for (DataBlock* b = c->blocks; b; b = b->next)
        for (int r = 0; r < b->rows; ++r) {
            // Rows lie one after another in the block: with 3 values per row, row 2 starts at
            // value 6.
            float* row = b->data + size_t(r) * size_t(stride);
            // Missing values and infinities are marks, not positions: they stay.
            if (c->col_x >= 0 && c->col_x < stride && is_value(row[c->col_x])) row[c->col_x] = sx.apply(row[c->col_x]);
            if (c->col_y >= 0 && c->col_y < stride && is_value(row[c->col_y])) row[c->col_y] = sy.apply(row[c->col_y]);
        }
    // Extents 0 and 2 are the x ends, 1 and 3 the y ends. Markers among them stay, as in the data.
    for (int i : {0, 2})
        if (is_value(c->extents[i])) c->extents[i] = sx.apply(c->extents[i]);
    for (int i : {1, 3})
        if (is_value(c->extents[i])) c->extents[i] = sy.apply(c->extents[i]);
    dev_begin();
    // The old drawing is replayed before the cache is reset and the curve drawn anew, since
    // afterwards the old positions are gone.
    redraw_replay_curve(id, 21);
    plot_reset_cache(c);
    redraw_draw_curve(c);
    dev_polyline_flush();
    if (g->plot_vp > 0 && obj_exists(g->plot_vp)) fwe_redraw(g->plot_vp);
    dev_end();
    g->modified = 1;
    axis_data_extent(0, 0, 0, 0, 0);
    g->auto_end[0] = g->auto_end[2] = 0;
}

// Moves the drawing and not the data: a band of {100, 50, 130, 40} shifts the device origin by 30
// and -10 for the length of one replay.
void crv_draw_shifted(const int32_t band[4], int colour) {
    const int32_t id = sel_selected_curve();
    if (!id || !obj_exists(id) || !dev_ensure_dc()) return;
    ViewportRecord* vp = obj_lookup(id);
    HDC dc = dev_dc;
    POINT origin{};
    // The call also returns the old origin, which is needed to put the device context back
    // afterwards.
    OffsetViewportOrgEx(dc, band[2] - band[0], band[3] - band[1], &origin);
    // The replay draws in the band's XOR mode, so that drawing it again erases it.
    const uint8_t mode = vp->write_mode;
    vp->write_mode = 3;
    redraw_replay_curve(id, colour);
    vp->write_mode = mode;
    SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
}

// Follows the mouse with a band, converts its two ends to data values and passes them to
// crv_shift_data. Curves and graphs other than XY are left alone, and so is a curve without a
// drawing object.
void crv_shift_drag(int32_t id) {
    CurveRecord* c = crv_find(id);
    GraphRecord* g = owner_graph();
    help_show_topic(601, 0, 0, 0);
    if (!c || !g || c->kind != GRAPH_XY || g->kind != GRAPH_XY || !obj_exists(id)) return;
    tb_status_draw("Move curve -- Hit any key to cancel.", id, 0);
    sel_set(id, id, SEL_CURVE);
    fwe_select(id);
    int32_t clip[4];
    fwe_rect(id, clip);
    const POINT p = mouse_last_point();
    // The band starts empty at the mouse point; drag_track moves its second corner, and the two
    // ends become the start and end of the move.
    int32_t band[4] = {p.x, p.y, p.x, p.y};
    drag_state.modifiers = DRAG_AXIS_LOCK;
    drag_state.warp = 0;
    const int end = drag_track(band, DRAG_CURVE, 0, 21, clip, 0);
    drag_state.modifiers = 0;
    // A cancelled drag, or a release at the starting point, leaves data and undo untouched.
    if (end == DRAG_RELEASED && (band[2] != band[0] || band[3] != band[1])) {
        const GraphRecord* ax = map_axes_record(c->axes[0]);
        const GraphRecord* ay = map_axes_record(c->axes[1]);
        const int log_x = ax && !ax->linear[0] ? 1 : 0, log_y = ay && !ay->linear[1] ? 1 : 0;
        fwe_select(id);
        // Both mapping flags are shared state, so they are saved, set for the four conversions and
        // put back straight after.
        const int32_t log_flag = map_log_flag;
        const unsigned char no_check = map_no_range_check;
        map_log_flag = 1;
        map_no_range_check = 1;
        double v[4];
        // The band holds x, y, x, y, so the lowest bit of i picks the axis: 0 for x, 1 for y.
        for (int i = 0; i < 4; ++i) v[i] = map_device_to_value_d(band[i], i & 1);
        map_log_flag = log_flag;
        map_no_range_check = no_check;
        // Clears the four automatic ends of the graph and of its alternate axes, so that the
        // ranges stay put under the moved curve.
        for (GraphRecord* r : {g, g->alternate})
            if (r) std::memset(r->auto_end, 0, 4);
        const int32_t words[4] = {log_x, log_y, 0, 0};
        const float values[4] = {float(v[0]), float(v[1]), float(v[2]), float(v[3])};
        undo_user_edit = 1;
        // Recorded before the data change. The entry holds the two end points and the logarithmic
        // flags, the same values that crv_shift_data receives, and no copy of the data.
        undo_push(14, g->frame_vp, id, words, reinterpret_cast<const uint8_t*>(values), 0, 0, 0);
        undo_user_edit = 0;
        trace_printf("Shft:  %5.0f %5.0f  %5.0f %5.0f\n", v[0], v[1], v[2], v[3]);
        crv_shift_data(id, values[0], values[1], values[2], values[3], log_x, log_y);
    }
    tb_status_refresh();
}

void crv_reset() {
    crv_tags_on = 0;
    crv_picked = nullptr;
    crv_key_wait = 0;
    crv_end_key = 0;
    crv_pick_loop_turns = 0;
}
