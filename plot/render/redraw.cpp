// Screen redraw of graphs: the full redraw in its fixed order, curve chains with the two-pass
// drawing of thick lines, partial redraws and erasing by replay, the redraw after a read and
// the linked-redraw list.
#include "plot/render/redraw.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "plot/data/coldef.h"
#include "plot/data/command_line.h"
#include "plot/data/reader.h"
#include "plot/graph/autorange.h"
#include "plot/graph/axis_tics.h"
#include "plot/graph/graph.h"
#include "plot/graph/layout.h"
#include "plot/graph/titles.h"
#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/scope_exit.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/render/curve_2d.h"
#include "plot/render/curve_style.h"
#include "plot/render/marks.h"
#include "plot/render/transform.h"
#include "plot/platform/win_messages.h"
#include "plot/shell/mouse.h"
#include "plot/shell/prompts.h"
#include "plot/shell/settings.h"
#include "plot/shell/startup.h"
#include "plot/graph/axis_links.h"
#include "plot/graph/legend.h"
#include "plot/graph/lines.h"
#include "plot/graph/notes.h"
#include "plot/render/view3d_draw.h"
#include "plot/shell/toolbar.h"

namespace {
// The redraw's switches and linked graphs; redraw_reset assigns a fresh value.
struct RedrawState {
    // Bit 1 stands for the notes, 2 for the arrows and 4 for the frame. A set value replaces the
    // next full redraw that gets as far as testing it, and is cleared by it.
    uint8_t deferred_op = 0;
    // While this is 0 the curve chain returns at once. redraw_after_read uses that to settle
    // ranges without drawing data.
    uint8_t curves_enabled = 1;
    // At 1 the legend is refreshed after each curve. The full redraw sets it to 0 and refreshes
    // the legend once at the end.
    uint8_t legend_live = 1;
    int32_t axis_in_progress = 0;
    // A count instead of a flag, so that nested redraws unwind correctly.
    int busy_depth = 0;
    uint8_t list_drawing = 0;
    // At 1 the curves keep their display lists when drawn, and redraw_graph draws the curves and
    // nothing else.
    uint8_t remote_load = 0;
    // Values 0 to 2 limit redraw_replay_curves to curves on the selected axis of that dimension.
    // Other values let every curve through.
    int replay_filter = -1;
    // Shown in the status line at the end of a full redraw, then cleared, so it appears once.
    const char* pending_status = nullptr;
    RedrawLinked linked[REDRAW_LINKED_MAX]{};
    int linked_count = 0;
    // True while redraw_linked_graphs is collecting. redraw_queue_graph adds to the list then, and
    // redraws at once otherwise.
    bool linked_open = false;
    const GraphRecord* fresh = nullptr;  // shown as the last full redraw left it (redraw_graph_is_fresh)
} redraw_state;
}  // namespace

// These names are references into redraw_state. redraw_reset assigns to the same object instead of
// replacing it, so they stay bound.
uint8_t& redraw_deferred_op = redraw_state.deferred_op;
uint8_t& redraw_curves_enabled = redraw_state.curves_enabled;
uint8_t& redraw_legend_live = redraw_state.legend_live;
int32_t& redraw_axis_in_progress = redraw_state.axis_in_progress;
int& redraw_busy_depth = redraw_state.busy_depth;
uint8_t& redraw_list_drawing = redraw_state.list_drawing;
uint8_t& redraw_remote_load = redraw_state.remote_load;
int& redraw_replay_filter = redraw_state.replay_filter;
const char*& redraw_pending_status = redraw_state.pending_status;
const char* const redraw_log_linear_text = "All data < 0; log axis plotted linear.";
RedrawLinked (&redraw_linked)[REDRAW_LINKED_MAX] = redraw_state.linked;
int& redraw_linked_count = redraw_state.linked_count;
bool& redraw_linked_open = redraw_state.linked_open;

namespace {

// Axis 3 stands for all axes, here and in the other redraw calls.
struct ReadQueued {
    GraphRecord* graph;
    int axis;
};
// Filled by redraw_graph while a command file runs and emptied by redraw_after_read. As long as it
// holds entries, redraw_graph outside a file does only light work.
std::vector<ReadQueued> read_queue;

// The sign test comes first, so zero and negative handles are never looked up.
bool exists(int32_t h) { return h > 0 && obj_exists(h); }

// A hash of where every object is and whether it shows, over the whole viewport tree.
void hash_objects(const ViewportRecord* vp, uint64_t& h) {
    // Siblings are walked by the loop and children by recursion.
    for (; vp; vp = vp->next) {
        const int64_t words[6] = {vp->handle, vp->box[0], vp->box[1], vp->box[2], vp->box[3], vp->visible};
        // Each word is mixed in before the multiplication, so the result depends on the order of
        // the words as well as their values.
        for (int64_t w : words) h = (h ^ uint64_t(w)) * 0x100000001B3ull;
        hash_objects(vp->child, h);
    }
}
uint64_t layout_signature() {
    uint64_t h = 0xCBF29CE484222325ull;
    hash_objects(fwe_top, h);
    return h;
}

// A curve without a column definition is not a grid curve, and the null test must come before the
// comparison.
bool is_grid_curve(const CurveRecord* c) { return c->column_def && std::strcmp(c->column_def, "z") == 0; }

// Replays an object's display list (and its children's).
void replay(int32_t handle) {
    if (exists(handle)) fwe_redraw(handle);
}

// Replays one object with every colour mapped to `colour` (-1 unchanged), then restores the map.
void replay_in_colour(int32_t handle, int colour) {
    if (!exists(handle)) return;
    // The whole map is copied, not reset, so a mapping the caller had set up survives the replay.
    uint8_t saved[FWE_COLOURS];
    std::memcpy(saved, fwe_colour_map, sizeof saved);
    if (colour >= 0) fwe_fill_colour_map(-1, colour, fwe_colour_map);
    replay(handle);
    std::memcpy(fwe_colour_map, saved, sizeof saved);
}

// The axes records of the current graph for one dimension: the graph, its alternate record,
// the curves' private records.
std::vector<GraphRecord*> axes_records(int d) {
    std::vector<GraphRecord*> out;
    GraphRecord* g = graph_current;
    if (!g) return out;
    out.push_back(g);
    if (g->alternate) out.push_back(g->alternate);
    // A curve's private record counts only if its axis in this dimension is the curve's own id.
    // One that is private in x alone is left out for y.
    for (CurveRecord* c = g->curves; c; c = c->next)
        if (c->private_axes && c->axes[d] == c->id) out.push_back(c->private_axes);
    (void)d;
    return out;
}

// Whether a curve is replayed under the per-dimension filter.
bool passes_filter(const CurveRecord* c) {
    // Without a current graph, or with a filter outside 0 to 2, nothing is filtered out.
    const GraphRecord* g = graph_current;
    if (redraw_replay_filter < 0 || redraw_replay_filter > 2 || !g) return true;
    return c->axes[redraw_replay_filter] == g->axes_sel[redraw_replay_filter];
}

// Whether any curve of the graph holds a positive value in dimension d. A log axis without
// one cannot be drawn: autorange then leaves it at a range no data point lies in.
bool has_positive_data(const GraphRecord* g, int d) {
    bool any_data = false;
    for (const CurveRecord* c = g->curves; c; c = c->next) {
        // An upper limit below the lower one marks a curve that holds no values in this dimension.
        if (c->extents[d] > c->extents[d + 2]) continue;  // no values
        any_data = true;
        if (c->extents[d + 2] > 0) return true;
    }
    // A graph without values returns true, so its log axis is not turned linear for lack of data.
    // One curve reaching from -5 to 0 returns false, since zero has no logarithm.
    return !any_data;
}

// Performs a deferred operation instead of a redraw.
void perform_deferred(uint8_t op) {
    if (op & 1) note_flush_pending();
    if (op & 2) arrow_show_all(1);
    if (op & 4) layout_draw_frame(0);
}

}  // namespace

int redraw_read_queue_size() { return int(read_queue.size()); }

// ---- curves ----

void redraw_add_pen_width(int n) {
    int w = n;
    if (fwe_device_kind == FWE_DEVICE_PRINT) w *= 2;  // printers draw thin pens thinner
    dev_set_line_weight(dev_weight + w);
    // The change is recorded in the display list too, so a later replay thickens and thins the pen
    // at the same points.
    dl_record(w, 0, 0, 0, 15, int(DrawOpcode::Weight));
}

// Used in pairs with the same save record: on = 1 fills it and alters the drawing state, on = 0
// puts that state back. The second call depends on values stored by the first.
void redraw_widen_pen(CurveRecord* c, RedrawPenSave* s, int marks, int on) {
    if (on) {
        s->gap_factor = plot_gap_factor;
        s->gap_marks = plot_gap_marks;
        s->bucket_mode = dl_bucket_mode;
        s->weight = c->line_weight;
        s->hidden = false;
        plot_gap_factor *= 1.2f;
        if (plot_gap_marks && marks) plot_gap_marks = 11;  // cut the gaps, draw no marks
        dl_bucket_mode = false;
        redraw_add_pen_width(s->weight);
        if (fwe_device_kind == FWE_DEVICE_SCREEN && exists(c->id) && fwe_is_visible(c->id)) {
            obj_lookup(c->id)->visible = 0;  // drawn once complete, by replay
            s->hidden = true;
        }
        return;
    }
    // The curve is selected again first, so the recorded return to the thin pen lands in the list
    // that holds the thick one.
    if (exists(c->id)) fwe_select(c->id);
    redraw_add_pen_width(-s->weight);
    plot_gap_factor = s->gap_factor;
    plot_gap_marks = s->gap_marks;
    dl_bucket_mode = s->bucket_mode;
    if (s->hidden && exists(c->id)) fwe_show(c->id, 1, 1);  // drawn now, by replay
}

// With all at 0 only the given curve is drawn, otherwise every curve from it to the end of the
// list. A curve whose object is gone is skipped.
void redraw_draw_curve_chain(CurveRecord* c, int all) {
    GraphRecord* g = graph_current;
    for (; c && g; c = all ? c->next : nullptr) {
        if (!redraw_curves_enabled) return;
        if (!exists(c->id)) continue;
        // Without this the new drawing would be added to the old records and both would be
        // replayed.
        if (redraw_remote_load != 1) dl_clear(c->id);
        fwe_select(c->id);
        plot_prepare_ranges(c);
        if (g->kind >= GRAPH_SURFACE) {
            // The split into two passes needs a connected curve other than a grid curve. A thin
            // line with marks and gaps around them goes through the single call further down,
            // where line and marks are handled together.
            view3d_draw_graph(c, 1, 8);
        } else if (c->connect && !is_grid_curve(c) && (plot_gap_marks == 0 || !c->marks || c->line_weight > 0)) {
            // Lines first, then marks, bars and error bars over them.
            const uint8_t marks = c->marks, bars = c->bars, xe = c->x_error_bars, ye = c->y_error_bars;
            const uint8_t connect = c->connect;
            // The curve's own fields are switched off for the passes. The guard puts them back on
            // any way out of this block, so the curve's settings are not lost.
            ScopeExit restore{[&] {
                c->marks = marks;
                c->bars = bars;
                c->x_error_bars = xe;
                c->y_error_bars = ye;
                c->connect = connect;
                plot_lines_pass = 0;
            }};
            RedrawPenSave pen{};
            const bool thick = c->line_weight > 0;
            if (thick) redraw_widen_pen(c, &pen, marks, 1);
            // With the gap flag at 11 the marks stay on so the gaps are cut, but none is drawn.
            c->marks = plot_gap_marks == 11 ? marks : 0;
            c->bars = c->x_error_bars = c->y_error_bars = 0;
            plot_lines_pass = 1;
            plot_curve(c, 0);
            plot_lines_pass = 0;
            // The pen goes back to its normal weight before the second pass, so marks and bars are
            // not drawn with the thick line's pen.
            if (thick) redraw_widen_pen(c, &pen, marks, 0);
            c->marks = marks;
            c->bars = bars;
            c->x_error_bars = xe;
            c->y_error_bars = ye;
            if (marks || bars || xe || ye) {
                fwe_select(c->id);
                // Turning the connection off keeps the second pass from drawing the line again
                // over the marks.
                c->connect = 0;
                plot_curve(c, 0);
            }
        } else {
            plot_curve(c, 0);
        }
        if (redraw_legend_live) legend_refresh();
    }
}

void redraw_draw_curve(CurveRecord* c) {
    // During a memory shortage the curve is drawn, the reserve is re-armed and the curve is drawn
    // again. Outside a remote load the second round clears the display list first, so nothing is
    // recorded twice.
    if (mem_shortage) {
        redraw_draw_curve_chain(c, 0);
        mem_rearm_reserve();
    }
    redraw_draw_curve_chain(c, 0);
}

void redraw_draw_curves() {
    GraphRecord* g = graph_current;
    if (!g) return;
    redraw_list_drawing = 1;
    redraw_draw_curve_chain(g->curves, 1);
    redraw_list_drawing = 0;
}

// ---- the full redraw ----

void redraw_graph(int axis) {
    // Cleared before any return, so a redraw that is queued or cut short never leaves an earlier
    // graph counted as fresh.
    redraw_state.fresh = nullptr;
    GraphRecord* g = graph_current;
    if (!g) return;
    if (cmd_file_depth != 0) {
        // Asked for while a file is read: remembered for redraw_after_read.
        for (ReadQueued& q : read_queue)
            if (q.graph == g) {
                // Requests for different axes merge into all axes: x followed by y becomes 3. A
                // repeated request for the same axis stays as it is.
                if (q.axis != axis) q.axis = 3;
                return;
            }
        read_queue.push_back(ReadQueued{g, axis});
        return;
    }
    // Reached when the file has ended but its queue has not been worked off. redraw_after_read
    // takes the entries out before it calls here, so its own calls go past this point.
    if (!read_queue.empty()) {
        axis_compute_range_tics(0);
        axis_compute_range_tics(1);
        note_flush_pending();
        arrow_show_all(1);
        return;
    }
    ++redraw_busy_depth;
    const uint8_t modified = g->modified;
    redraw_axis_in_progress = axis;
    dev_begin();
    // The guard covers the state but not dev_begin, so each return below has to call dev_end
    // itself.
    ScopeExit restore{[&] {
        g->modified = modified;  // a redraw never marks a graph modified
        redraw_axis_in_progress = 0;
        --redraw_busy_depth;
    }};
    if (redraw_remote_load == 1) {
        redraw_draw_curves();
        dev_end();
        return;
    }
    if (redraw_deferred_op) {
        const uint8_t op = redraw_deferred_op;
        // Cleared before it is performed, so a redraw started from within does not perform it
        // again.
        redraw_deferred_op = 0;
        perform_deferred(op);
        dev_end();
        return;
    }
    if (app_main_window) SetCursor(LoadCursor(nullptr, IDC_WAIT));
    if (mem_shortage) {
        redraw_draw_curves();
        mem_rearm_reserve();
    }
    const bool busy = redraw_curves_enabled && g->kind < GRAPH_SURFACE && g->curves;
    const int32_t busy_box = busy ? msg_busy("scaling graph") : 0;
    plot_gap_marks = app_settings.lines_through_markers ? 0 : 1;
    cstyle_update_mark_sizes(layout_pixel_aspect > 0 ? layout_pixel_aspect : 1.0);
    // On a polar graph an axis cannot be redrawn by itself, so the request is widened to all.
    if (g->kind == GRAPH_POLAR) axis = 3;
    if (axis == 0 || axis == 1) {
        if (g->axis_pos_code[1 - axis] != 0) axis = 3;  // the other axis sits at a user position
        for (const CurveRecord* c = g->curves; c && axis != 3; c = c->next)
            if (c->private_axes && c->axes[axis] == c->id) axis = 3;  // the axis has private curves
    }
    // All lists are emptied before the ranges are worked out, so what was drawn at the old scale
    // cannot be replayed.
    for (CurveRecord* c = g->curves; c; c = c->next)
        if (exists(c->id)) dl_clear(c->id);
    {
        // Output is off while the ranges settle, because a log axis may be ranged twice below and
        // only the final state should appear.
        const bool output = fwe_output;
        fwe_output = false;
        axis_autorange(axis);
        for (int d = 0; d < 2; ++d) {
            GraphRecord* r = map_axes_record(g->axes_sel[d]);
            // A log axis turns linear when both ends of its range are at or below zero, say -5 and
            // -1, or when no curve has a positive value. It is then ranged again, since the log
            // range no longer fits.
            if (r && !r->linear[d] && ((r->range[d] <= 0 && r->range[d + 2] <= 0) || !has_positive_data(g, d))) {
                r->linear[d] = 1;
                axis_autorange(d);
                redraw_pending_status = redraw_log_linear_text;
            }
        }
        fwe_output = output;
    }
    msg_busy_clear(busy_box, 0);
    if (g->kind < GRAPH_SURFACE) {
        // With a remote command the axis objects are replayed one by one. Otherwise replaying the
        // frame draws its children along with it.
        if (plot_remote_command)
            redraw_axis_objects(3, 1);
        else
            replay(g->frame_vp);
    } else if (g->kind == GRAPH_XYZ) {
        replay(g->plot_vp);
    }
    // Held at 0 over the curves, so the legend is refreshed once afterwards and not after every
    // curve.
    redraw_legend_live = 0;
    redraw_draw_curves();
    // For this kind only the plot viewport was replayed earlier, so the axes are drawn here, over
    // the curves.
    if (g->kind == GRAPH_XYZ) redraw_axis_objects(3, 1);
    redraw_notes(1);
    arrow_show_all(1);
    legend_refresh();
    redraw_legend_live = 1;
    if (mem_shortage) dev_polyline_flush();
    dev_end();
    mouse_restore_cursor();
    if (app_main_window && fwe_device_kind == FWE_DEVICE_SCREEN && exists(g->frame_vp)) {
        // What was just drawn needs no paint.
        const int32_t* b = obj_lookup(g->frame_vp)->box;
        const RECT frame{b[0], b[1], b[2], b[3]};
        ValidateRect(app_main_window, &frame);
    }
    if (redraw_pending_status) {
        tb_status_draw(redraw_pending_status, 0, 0);
        redraw_pending_status = nullptr;
    }
}

// ---- partial redraws ----

void redraw_axis_objects(int axis, int normal) {
    for (int d = 0; d < 3; ++d) {
        if (axis != 3 && axis != d) continue;
        for (GraphRecord* r : axes_records(d)) {
            const int32_t objs[3] = {r->axis_obj[d], r->axis_aux_obj[d], r->grid_obj[d]};
            for (int32_t h : objs) replay_in_colour(h, normal ? -1 : 21);
        }
    }
}

// Hiding has no effect here: with show at 0 nothing is done.
void redraw_notes(int show) {
    if (show) note_flush_pending();
}

void redraw_legend(int show) {
    GraphRecord* g = graph_current;
    if (!g || !exists(g->legend_vp)) return;
    fwe_show(g->legend_vp, show ? 1 : 0, 1);
}

void redraw_replay_curve(int32_t id, int colour) { replay_in_colour(id, colour); }

// A colour of -1 replays the curves in their own colours. With 0 or more they are drawn over in
// that colour, and the plot outline is then repaired.
void redraw_replay_curves(int colour) {
    GraphRecord* g = graph_current;
    if (!g) return;
    dev_begin();
    for (CurveRecord* c = g->curves; c; c = c->next)
        if (passes_filter(c)) redraw_replay_curve(c->id, colour);
    if (colour >= 0 && g->kind < GRAPH_SURFACE && exists(g->plot_vp)) {
        // The erase may have touched the plot area's outline: draw it again, unclipped.
        const int32_t* b = obj_lookup(g->plot_vp)->box;
        // The outline would be lost to clipping at the viewport's edge, so clipping is off for
        // this one call and then returns to its former state.
        const bool clip = fwe_clip_to_viewport;
        fwe_clip_to_current(0);
        dev_frame_rect(b[0], b[1], b[2] - 1, b[3] - 1, fwe_map_colour(15));  // as the frame draws it
        fwe_clip_to_current(clip ? 1 : 0);
    }
    dev_end();
}

void redraw_overlays(int show) {
    arrow_show_all(show);
    redraw_notes(show);
    redraw_legend(show);
}

void redraw_curve_changed(CurveRecord* c) {
    GraphRecord* g = graph_current;
    if (!g || !c) return;
    dev_begin();
    // The old curve is painted over from its display list, so this must come before
    // redraw_draw_curve, which clears that list.
    redraw_replay_curve(c->id, 21);
    redraw_draw_curve(c);
    dev_polyline_flush();
    // Painting the old curve over can cut into whatever it crossed, so the plot area is replayed
    // once the new curve has been flushed.
    replay(g->plot_vp);
    dev_end();
}

void redraw_curves_all() {
    // As for a single curve, the old lists are used for erasing before redraw_draw_curves clears
    // them.
    redraw_replay_curves(21);
    dev_begin();
    redraw_draw_curves();
    redraw_overlays(1);
    dev_end();
}

void redraw_axis_rescaled(int axis) {
    GraphRecord* g = graph_current;
    if (!g) return;
    dev_begin();
    // The old axis has to be painted over before axis_autorange changes its scale, or its old
    // labels could no longer be replayed.
    redraw_axis_objects(axis, 0);
    axis_autorange(axis);
    // Erasing grid lines also cuts through the curves and overlays they cross, so these are
    // replayed. Without a grid they are left alone.
    if (g->grid_on) {
        redraw_replay_curves(-1);
        redraw_overlays(1);
    }
    dev_end();
}

// Rebuilds nothing: grids, curves and overlays come from the existing display lists, with the
// grids first so that they lie underneath.
void redraw_plot_area() {
    GraphRecord* g = graph_current;
    if (!g) return;
    dev_begin();
    const int dims = g->kind >= GRAPH_SURFACE ? 3 : 2;
    for (int d = 0; d < dims; ++d) replay_in_colour(g->grid_obj[d], -1);
    redraw_replay_curves(-1);
    redraw_overlays(1);
    dev_end();
}

// Starts from an empty rectangle, right below left, which is also the result when nothing exists.
// A frame of 0, 0, 400, 300 and a legend of 380, 20, 460, 90 give 0, 0, 460, 300.
void redraw_graph_bounds(GraphRecord* g, int32_t rect[4]) {
    rect[0] = rect[1] = 0;
    rect[2] = rect[3] = -1;
    if (!g) return;
    auto add = [&](int32_t h) {
        if (!exists(h)) return;
        const int32_t* b = obj_lookup(h)->box;
        // Still empty, so the first box is copied. Merging it would pull the corner at 0, 0 into
        // the result.
        if (rect[2] < rect[0]) {
            std::memcpy(rect, b, 4 * sizeof(int32_t));
            return;
        }
        rect[0] = std::min(rect[0], b[0]);
        rect[1] = std::min(rect[1], b[1]);
        rect[2] = std::max(rect[2], b[2]);
        rect[3] = std::max(rect[3], b[3]);
    };
    add(g->frame_vp);
    if (g->legend_on) add(g->legend_vp);
}

// Rebuilds the graphs one after another with output off, then shows the whole page in a single
// replay.
void redraw_all_graphs(int flags) {
    GraphRecord* saved = graph_current;
    const bool output = fwe_output;
    fwe_output = false;
    for (GraphRecord* g = graph_page_list; g; g = g->next) {
        // Graphs with a hidden frame are passed over unless bit 0x40 is set.
        if (!(flags & 0x40) && exists(g->frame_vp) && !fwe_is_visible(g->frame_vp)) continue;
        // The layout and drawing calls work on the current graph, so it is switched for each one
        // and put back after the loop.
        graph_current = g;
        layout_graph();
        cstyle_update_mark_sizes(layout_pixel_aspect > 0 ? layout_pixel_aspect : 1.0);
        for (CurveRecord* c = g->curves; c; c = c->next)
            if (exists(c->id)) dl_clear(c->id);
        axis_autorange(3);
        redraw_draw_curves();
        legend_refresh();
        note_flush_pending();
        arrow_show_all(1);
        layout_draw_frame(0);
    }
    graph_current = saved;
    fwe_output = output;
    dev_begin();
    fwe_redraw_all();
    dev_end();
    mouse_restore_cursor();
}

// Whether a graph is still open (on the page or minimised).
static bool graph_is_open(const GraphRecord* graph) {
    // Only addresses are compared. The graph asked about may already be freed, so its fields must
    // not be read here.
    for (const GraphRecord* list : {graph_page_list, graph_minimised_list})
        for (const GraphRecord* g = list; g; g = g->next)
            if (g == graph) return true;
    return false;
}

// Runs in two rounds: first the queued graphs without output or curves, to settle their ranges,
// then the page in order with real drawing. Mirrored axes are resolved in between, when the ranges
// they depend on are known.
void redraw_after_read() {
    GraphRecord* current = graph_current;
    std::vector<ReadQueued> queued;
    // The queue is emptied first, because redraw_graph does only its light work while entries
    // remain.
    queued.swap(read_queue);
    // A graph the file closed has nothing left to redraw (its record is gone).
    std::erase_if(queued, [](const ReadQueued& q) { return !graph_is_open(q.graph); });
    // When the file queued nothing that is still open, the current graph is redrawn in full.
    if (queued.empty() && current) queued.push_back(ReadQueued{current, 3});
    const uint8_t depth = cmd_file_depth;
    // At any other depth redraw_graph would just put the request back in the queue.
    cmd_file_depth = 0;
    const bool output = fwe_output;
    fwe_output = false;
    redraw_curves_enabled = 0;
    for (const ReadQueued& q : queued) {
        graph_current = q.graph;
        redraw_graph(q.axis);
    }
    redraw_curves_enabled = 1;
    for (GraphRecord* g = graph_page_list; g; g = g->next)
        for (int d = 0; d < 2; ++d) axis_resolve_saved_mirror(g, d);
    // The first queued graph in page order: graphs before it are only autoranged.
    GraphRecord* first = nullptr;
    for (GraphRecord* g = graph_page_list; g && !first; g = g->next)
        for (const ReadQueued& q : queued)
            if (q.graph == g) first = g;
    bool later = false;
    const GraphRecord* drawn_last = nullptr;
    for (GraphRecord* g = graph_page_list; g; g = g->next) {
        graph_current = g;
        // Stays true from the first queued graph onward, so each graph after it is drawn even if
        // it was not queued itself.
        if (g == first) later = true;
        if (!later) {
            axis_autorange(3);
            continue;
        }
        // Output is on only around the redraw itself, so the work between graphs leaves no trace
        // on screen.
        fwe_output = output;
        redraw_graph(3);
        fwe_output = false;
        drawn_last = g;
    }
    // Taken before the titles are placed. If that moves or hides an object the two signatures
    // differ, and the current graph is not counted as fresh.
    const uint64_t placed = layout_signature();
    for (GraphRecord* g = graph_page_list; g; g = g->next) {
        graph_current = g;
        title_place_all(0);
    }
    graph_current = current;
    fwe_output = output;
    cmd_file_depth = depth;
    dev_polyline_flush();
    // The current graph drawn last, on the output, and nothing moved since: what it shows is
    // what a full redraw of it would draw.
    if (output && drawn_last && drawn_last == current && layout_signature() == placed) redraw_state.fresh = current;
}

bool redraw_graph_is_fresh(const GraphRecord* graph) { return graph && graph == redraw_state.fresh; }

void redraw_forget_fresh() { redraw_state.fresh = nullptr; }

// ---- linked graphs ----

void redraw_queue_graph(GraphRecord* graph, int axis, int flags) {
    if (!graph) return;
    if (graph->owner) graph = graph->owner;
    if (!redraw_linked_open) {
        GraphRecord* saved = graph_current;
        graph_current = graph;
        // Outside a collecting call the graph is redrawn at once. REDRAW_FULL asks for everything,
        // other nonzero flags for the axis only, and zero for nothing.
        if (flags & REDRAW_FULL)
            redraw_graph(axis);
        else if (flags)
            redraw_axis_rescaled(axis);
        graph_current = saved;
        return;
    }
    for (int i = 0; i < redraw_linked_count; ++i)
        if (redraw_linked[i].graph == graph) {
            // A second request widens the entry to all axes even if it names the same one, and its
            // flags are added. A full redraw asked for once therefore stays a full one.
            redraw_linked[i].axis = 3;
            redraw_linked[i].flags |= uint8_t(flags);
            return;
        }
    // With the list full the graph is left out of this round and only a trace line tells of it.
    if (redraw_linked_count >= REDRAW_LINKED_MAX) {
        trace_printf("linked redraw list full: a graph is not redrawn\n");
        return;
    }
    redraw_linked[redraw_linked_count++] = RedrawLinked{graph, uint8_t(axis), uint8_t(flags)};
}

void redraw_linked_graphs(GraphRecord* graph, int axis, int flags) {
    if (!graph) return;
    // The outermost call opens the list and later draws from it. A call made while it is open only
    // adds its graphs and returns.
    const bool owner = !redraw_linked_open;
    if (owner) {
        redraw_linked_open = true;
        redraw_linked_count = 0;
    }
    if (graph->owner) graph = graph->owner;
    redraw_queue_graph(graph, axis, flags);
    // Graphs that mirror an axis of this one follow it.
    for (GraphRecord* m = graph_page_list; m; m = m->next)
        for (int d = 0; d < 3; ++d)
            if (m != graph && m->mirror_partner[d] == graph && (axis == 3 || axis == d))
                redraw_queue_graph(m, axis, flags);
    if (!owner) return;
    // Closed before the drawing starts, so a redraw_queue_graph call made during it draws at once.
    redraw_linked_open = false;
    GraphRecord* saved = graph_current;
    const int n = redraw_linked_count;
    for (int i = 0; i < n; ++i) {
        graph_current = redraw_linked[i].graph;
        if (redraw_linked[i].flags & REDRAW_FULL)
            redraw_graph(redraw_linked[i].axis);
        else if (redraw_linked[i].flags)
            redraw_axis_rescaled(redraw_linked[i].axis);
    }
    redraw_linked_count = 0;
    graph_current = saved;
}

// Axis 3 stands for x and y here, each with a collecting round of its own. While a command file is
// read nothing is done.
void redraw_linked_axes(int axis) {
    GraphRecord* g = graph_current;
    if (!g || cmd_file_depth != 0) return;
    for (int d = 0; d < 2; ++d) {
        if (axis != 3 && axis != d) continue;
        redraw_linked_graphs(g, d, REDRAW_FULL);
    }
}

void redraw_reset() {
    redraw_state = RedrawState{};
    // The queue lives outside redraw_state, so the assignment above does not reach it.
    read_queue.clear();
}
