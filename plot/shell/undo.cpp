// Undo stack: records pushed before each interactive edit, the Undo command that restores the
// newest record still belonging to an existing graph, and the upkeep of the records when
// graphs, objects or data chains go away.
#include "plot/shell/undo.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plot/data/coldef.h"
#include "plot/data/command_line.h"
#include "plot/data/reader.h"
#include "plot/data/save_writer.h"
#include "plot/graph/graph.h"
#include "plot/graph/legend.h"
#include "plot/graph/notes.h"
#include "plot/graph/page_graphs.h"
#include "plot/graph/titles.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/render/curve_style.h"
#include "plot/render/extents.h"
#include "plot/render/page.h"
#include "plot/render/preview.h"
#include "plot/render/point_cursor.h"
#include "plot/render/redraw.h"
#include "plot/shell/curve_menu.h"
#include "plot/shell/drag.h"
#include "plot/shell/editor.h"
#include "plot/shell/messages.h"
#include "plot/shell/mouse.h"
#include "plot/shell/selection.h"
#include "plot/shell/toolbar.h"

namespace {

// The stack holds its records oldest first in slots 0 to count - 1, with the slots above that
// null. It owns them: a record leaves through take_at and is then freed, pushed back or handed to
// the caller.
struct UndoState {
    UndoRecord* stack[UNDO_DEPTH] = {};
    uint8_t count = 0;
    // A counter rather than a flag, so that nested frees in undo_free_record can each raise and
    // lower it; undo_push records nothing while it is above zero.
    uint8_t quiet = 0;
    // Set for the length of a restore, so that the edits made by the restore functions do not push
    // records of their own.
    uint8_t undoing = 0;
    uint8_t user_edit = 0;
    // The newest record, and the graph its push marked modified when it was unmodified before:
    // dropping that record at once (the edit changed nothing) takes the mark back.
    const UndoRecord* newest_push = nullptr;
    GraphRecord* marked_by_push = nullptr;
};
UndoState undo_state;

// Takes the record at index i off the stack, keeping the order of the others.
UndoRecord* take_at(int i) {
    UndoRecord* r = undo_state.stack[i];
    // With three records and i = 0, slots 1 and 2 move down to 0 and 1, slot 2 becomes null and
    // count drops to 2. The index must be below count, and the caller now has to free the record
    // or put it back.
    for (int k = i; k + 1 < undo_state.count; ++k) undo_state.stack[k] = undo_state.stack[k + 1];
    undo_state.stack[--undo_state.count] = nullptr;
    return r;
}

// One entry of a type-5 range list.
struct RangeEntry {
    // The key is 1.0 for the graph's alternate record, a curve id for that curve's private axes,
    // and -1.0 for the end of the list.
    double key, x_min, y_min, x_max, y_max;
};

void set_range(GraphRecord* g, const double r[4]) {
    for (int s = 0; s < 4; ++s) {
        // The limits are held twice, as double and as float, and both copies must agree. Clearing
        // auto_end marks each end as set by hand.
        g->range[s] = r[s];
        g->range_f[s] = float(r[s]);
        g->auto_end[s] = 0;
    }
}

// The graph's own limits come back from the four floats in the record's bytes; those of the
// alternate and private axes come from the list of doubles behind the record.
void restore_ranges(GraphRecord* g, const UndoRecord* r) {
    const double main[4] = {r->byte_float(0), r->byte_float(1), r->byte_float(2), r->byte_float(3)};
    set_range(g, main);
    // The list length follows from the byte count. An alternate record and two curves with private
    // axes give three entries and the end mark, so 160 bytes at 40 each make 4, and the loop stops
    // at the fourth. With n = 0 only the main limits are restored.
    const int entries = r->n / int(sizeof(RangeEntry));
    for (int i = 0; i < entries; ++i) {
        RangeEntry e;
        std::memcpy(&e, r->extra() + size_t(i) * sizeof e, sizeof e);
        if (e.key == -1.0) break;
        // An entry whose curve has gone, or no longer has private axes, leaves this null and is
        // skipped.
        GraphRecord* record = nullptr;
        if (e.key == 1.0 && g->alternate) {
            record = g->alternate;
        } else {
            for (CurveRecord* c = g->curves; c; c = c->next)
                if (double(c->id) == e.key) record = c->private_axes;
        }
        const double range[4] = {e.x_min, e.y_min, e.x_max, e.y_max};
        if (record) set_range(record, range);
    }
    redraw_linked_graphs(g, 3, REDRAW_FULL);
}

void restore_point(const UndoRecord* r) {
    CurveRecord* c = crv_find(r->object);
    if (!c) return;
    // The point's index is stored as a float in the third slot, behind its old x and y.
    pts_write_point(c, int(r->byte_float(2)), r->byte_float(0), r->byte_float(1));
    extent_scan_curve(c, 0);
    redraw_curve_changed(c);
}

void restore_column_defs(GraphRecord* g, const UndoRecord* r) {
    // The saved pointer is only compared with the curves' chains and not followed.
    // undo_replace_block_ref and undo_forget_chain keep it in step when a chain is replaced or
    // released.
    const void* chain = nullptr;
    std::memcpy(&chain, r->bytes, sizeof chain);
    for (CurveRecord* c = g->curves; c; c = c->next) {
        if (c->blocks != chain) continue;
        const char* text = reinterpret_cast<const char*>(r->extra());
        const char* words[2] = {text, nullptr};
        rd_set_word_list(words);
        // The column command works on the selected curve, so the curve is selected just for this
        // call. One curve is enough, as the definitions belong to the chain that the curves share.
        sel_set(c->id, 0, SEL_CURVE);
        coldef_define_columns(2, text);
        sel_set(0, 0, -1);
        rd_set_word_list(nullptr);
        return;
    }
}

void restore_curve(GraphRecord* g, UndoRecord* r) {
    auto* c = reinterpret_cast<CurveRecord*>(r->value);
    // Without this, undo_free_record would free the curve right after it was linked back into the
    // graph.
    r->value = 0;  // the graph owns the curve again
    if (!c) return;
    // The curve returns at the head of the list, whatever its place was before the deletion.
    c->next = g->curves;
    g->curves = c;
    if (c->kind >= 100) redraw_curves_all();
    else if (c->axes[0] + c->axes[1] > 5) redraw_graph(3);
    else redraw_draw_curve(c);
    extent_graph_z_range();
}

// Moves (3 note, 6 legend, 8 graph) take their target from a word list, as in a command file.
void restore_move(const UndoRecord* r) {
    char text[4][16];
    const char* words[5];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(text[i], sizeof text[i], "%d", r->words[i]);
        words[i] = text[i];
    }
    words[4] = nullptr;
    rd_set_word_list(words);
    if (obj_exists(r->object)) fwe_select(r->object);
    if (r->type == UNDO_NOTE_MOVED) note_drag(0);
    else if (r->type == UNDO_LEGEND_MOVED) legend_drag();
    else if (graph_current && graph_current->frame_vp == r->frame) layout_move_resize_graph();
    // The word list points into the local buffers above, so it must be taken away before they go
    // out of scope.
    rd_set_word_list(nullptr);
}

// A deleted note is made again by the note command reading its saved attributes.
void restore_note(const UndoRecord* r) {
    std::vector<std::string> text;
    char v[32];
    std::snprintf(v, sizeof v, "%g", double(r->byte_float(0)));
    text.emplace_back(v);
    std::snprintf(v, sizeof v, "%g", double(r->byte_float(1)));
    text.emplace_back(v);
    text.emplace_back(r->n > 0 ? reinterpret_cast<const char*>(r->extra()) : "");
    if (r->words[2]) {
        std::snprintf(v, sizeof v, "R=%d", r->words[2]);
        text.emplace_back(v);
    }
    if (r->words[1] & 1) text.emplace_back("B=1");
    if (r->words[1] & 2) text.emplace_back("C=1");
    if (r->words[1] & 4) text.emplace_back("F=1");
    if (r->words[0] > 0 && r->words[0] < 16) text.emplace_back(std::to_string(r->words[0]));
    // The pointers are collected only once every string is in place, because a growing vector
    // moves its strings and would leave earlier pointers dangling.
    std::vector<const char*> words;
    for (const std::string& w : text) words.push_back(w.c_str());
    words.push_back(nullptr);
    rd_set_word_list(words.data());
    const uint8_t depth = cmd_file_depth;
    // The depth must be at least 1 while note_add runs from the word list; an outer command file's
    // own depth is kept and put back afterwards.
    cmd_file_depth = uint8_t(depth ? depth : 1);
    note_add(0);
    cmd_file_depth = depth;
    rd_set_word_list(nullptr);
    note_flush_pending();
}

void restore(GraphRecord* g, UndoRecord* r) {
    switch (r->type) {
    case UNDO_NOTE_MOVED:
    case UNDO_LEGEND_MOVED:
    case UNDO_GRAPH_MOVED: restore_move(r); break;
    case UNDO_NOTE_DELETED: restore_note(r); break;
    case UNDO_RANGES: restore_ranges(g, r); break;
    case UNDO_LEGEND_HIDDEN:
        // If the legend has been turned on again since, there is nothing to bring back.
        if (!g->legend_on) legend_layout_draw(0);
        break;
    case UNDO_POINT_MOVED: restore_point(r); break;
    case UNDO_COLUMN_DEFS: restore_column_defs(g, r); break;
    case UNDO_CURVE_DELETED: restore_curve(g, r); break;
    case UNDO_CURVE_SHIFTED:
        if (crv_find(r->object))
            crv_shift_data(r->object, r->byte_float(2), r->byte_float(3), r->byte_float(0), r->byte_float(1),
                           r->words[0], r->words[1]);
        break;
    case UNDO_TEXT_EDITED: ted_undo_step(reinterpret_cast<const char*>(r->extra()), r->words); break;
    case UNDO_TITLE_CUT:
        title_set_from_text(r->object, r->n > 0 ? reinterpret_cast<const char*>(r->extra()) : "", r->words[0]);
        break;
    case UNDO_PAGE_ZOOM:
    case UNDO_PAGE_RECT:
    case UNDO_PRINT_AREA: page_view_restore(r); break;
    default:
        // Lines and the editor's steps restore through parts still to come.
        trace_printf("undo of record type %d is not available yet\n", r->type);
        break;
    }
}

// The newest usable record, taken off the stack; graphs of the page with its frame become
// current on the way. Records of graphs that are gone are dropped; page-level records stay
// while the page view is closed.
UndoRecord* take_usable() {
    for (int i = int(undo_state.count) - 1; i >= 0; --i) {
        // If freeing record 4 of five takes two others with it, count is 2, so indexes 3 and 2 are
        // passed over and the search goes on at 1.
        if (i >= int(undo_state.count)) continue;  // freeing a record can drop others
        UndoRecord* r = undo_state.stack[i];
        // Types from 100 up belong to the page view and need no graph to be found.
        if (r->type >= 100) {
            if (page_view_open) return take_at(i);
            continue;
        }
        for (GraphRecord* g = graph_page_list; g; g = g->next)
            if (g->frame_vp == r->frame) {
                // This changes the current graph even when the search goes on, which is why
                // undo_last_action remembers the one before.
                graph_make_current(g, 0);
                break;
            }
        if (r->frame && obj_exists(r->frame) && graph_current && graph_current->frame_vp == r->frame)
            return take_at(i);
        undo_free_record(take_at(i));
    }
    return nullptr;
}

}  // namespace

// These public names are references into undo_state, so undo_reset has to assign to that object in
// place for them to stay valid.
UndoRecord* (&undo_stack)[UNDO_DEPTH] = undo_state.stack;
uint8_t& undo_count = undo_state.count;
uint8_t& undo_quiet = undo_state.quiet;
uint8_t& undo_undoing = undo_state.undoing;
uint8_t& undo_user_edit = undo_state.user_edit;

float UndoRecord::byte_float(int i) const {
    float f;
    std::memcpy(&f, bytes + 4 * i, sizeof f);
    return f;
}

int undo_push(int type, int32_t frame, int32_t object, const int32_t* words, const uint8_t* bytes, intptr_t value,
              int n, int force) {
    // Nothing is recorded while a command file runs, while pushes are silenced or during an undo.
    // Otherwise the edit must come from the user or be forced. A refused push returns 0 before the
    // graph is marked modified.
    if (cmd_file_depth || undo_state.quiet || undo_state.undoing || !(undo_state.user_edit || force)) return 0;
    // With n = 0 the value is kept as it stands, for instance as the pointer to a deleted curve
    // that the record then owns. With n > 0 the bytes it points to are copied, so the caller's
    // buffer may go away.
    if (n < 0 || !value) n = 0;
    GraphRecord* doc = graph_current ? (graph_current->owner ? graph_current->owner : graph_current) : nullptr;
    // Must be read before save_mark_modified, or the push could not tell whether it was the one
    // that set the mark.
    const bool was_clean = doc && !doc->modified;
    save_mark_modified();
    if (undo_state.count >= UNDO_DEPTH) undo_drop_oldest(1);
    // The record and its n extra bytes form one block, so a single mem_free releases both.
    auto* r = static_cast<UndoRecord*>(mem_alloc_zeroed(sizeof(UndoRecord) + size_t(n)));
    if (!r) return 0;
    r->type = type;
    r->frame = frame;
    r->object = object;
    r->value = value;
    r->n = n;
    if (n > 0) std::memcpy(r->extra(), reinterpret_cast<const void*>(value), size_t(n));
    if (words) std::memcpy(r->words, words, sizeof r->words);
    if (bytes) std::memcpy(r->bytes, bytes, sizeof r->bytes);
    undo_state.stack[undo_state.count++] = r;
    undo_state.newest_push = r;
    undo_state.marked_by_push = was_clean && doc->modified ? doc : nullptr;
    return 1;
}

int undo_push_ranges() {
    GraphRecord* g = graph_current;
    if (!g) return 0;
    std::vector<RangeEntry> list;
    if (g->alternate)
        list.push_back({1.0, g->alternate->range[0], g->alternate->range[1], g->alternate->range[2],
                        g->alternate->range[3]});
    for (const CurveRecord* c = g->curves; c; c = c->next)
        if (const GraphRecord* p = c->private_axes)
            list.push_back({double(c->id), p->range[0], p->range[1], p->range[2], p->range[3]});
    // The end mark is added only to a list that has entries; an empty list is pushed with n = 0.
    if (!list.empty()) list.push_back({-1.0, 0, 0, 0, 0});
    uint8_t bytes[16];
    for (int s = 0; s < 4; ++s) std::memcpy(bytes + 4 * s, &g->range_f[s], 4);
    // Forced, so that range changes are recorded even when undo_user_edit is off. The local list
    // may be passed because undo_push copies it.
    return undo_push(UNDO_RANGES, g->frame_vp, 0, nullptr, bytes, reinterpret_cast<intptr_t>(list.data()),
                     int(list.size() * sizeof(RangeEntry)), 1);
}

void undo_last_action() {
    GraphRecord* before = graph_current;
    UndoRecord* r = take_usable();
    if (!r) {
        msg_box("Undo stack is empty.");
        // While the page view is open, the graph that was current before the search stays current,
        // whichever graph the record belonged to.
        if (page_view_open && before) graph_current = before;
        return;
    }
    undo_state.undoing = 1;
    if (graph_current) restore(graph_current, r);
    undo_free_record(r);
    undo_state.undoing = 0;
    mouse_restore_cursor();
    if (page_view_open && before) graph_current = before;
}

// Undoes the newest zoom even when later edits lie above it. True means that such a record was
// found; undo_last_action still decides whether its graph exists.
bool undo_pop_zoom() {
    const int wanted = page_view_open ? UNDO_PAGE_ZOOM : UNDO_RANGES;
    for (int i = int(undo_state.count) - 1; i >= 0; --i) {
        if (undo_state.stack[i]->type != wanted) continue;
        UndoRecord* r = take_at(i);
        // Moving the record to the top makes undo_last_action try it first: ranges, point, curve
        // becomes point, curve, ranges. The slot freed by take_at leaves room for it.
        undo_state.stack[undo_state.count++] = r;
        undo_last_action();
        return true;
    }
    return false;
}

void undo_forget_graph(const GraphRecord* graph) {
    if (!graph || !graph->frame_vp) return;
    // Freeing a kept curve frees its chain, which can drop other records: look again each time.
    for (int i = int(undo_state.count) - 1; i >= 0; --i)
        if (i < int(undo_state.count) && undo_state.stack[i]->frame == graph->frame_vp) undo_free_record(take_at(i));
}

void undo_forget_chain(const void* chain) {
    if (!chain) return;
    // Going downwards keeps the remaining indexes valid after a removal. No second check against
    // count is needed, since freeing a column record frees nothing else.
    for (int i = int(undo_state.count) - 1; i >= 0; --i) {
        const UndoRecord* r = undo_state.stack[i];
        const void* ref = nullptr;
        std::memcpy(&ref, r->bytes, sizeof ref);
        if (r->type == UNDO_COLUMN_DEFS && ref == chain) undo_free_record(take_at(i));
    }
}

void undo_renumber_object(int type, int32_t new_id, int32_t old_id) {
    for (int i = 0; i < undo_state.count; ++i)
        if (undo_state.stack[i]->type == type && undo_state.stack[i]->object == old_id)
            undo_state.stack[i]->object = new_id;
}

void undo_replace_block_ref(const void* old_chain, const void* new_chain) {
    for (int i = 0; i < undo_state.count; ++i) {
        UndoRecord* r = undo_state.stack[i];
        const void* ref = nullptr;
        std::memcpy(&ref, r->bytes, sizeof ref);
        // The record follows the data to its new chain, so restore_column_defs can still match it
        // with a curve.
        if (r->type == UNDO_COLUMN_DEFS && ref == old_chain) std::memcpy(r->bytes, &new_chain, sizeof new_chain);
    }
}

UndoStash* undo_stash() {
    auto* s = static_cast<UndoStash*>(mem_alloc_zeroed(sizeof(UndoStash)));
    // On a failed allocation the stack is left as it was.
    if (!s) return nullptr;
    for (int i = 0; i < UNDO_DEPTH; ++i) {
        s->records[i] = undo_state.stack[i];
        // Ownership passes to the stash, so the slots are cleared and the records are not freed
        // here.
        undo_state.stack[i] = nullptr;
    }
    s->count = undo_state.count;
    undo_state.count = 0;
    return s;
}

void undo_unstash(UndoStash* s) {
    // Records pushed since the stash was taken are freed first, as their slots are about to be
    // overwritten. A null stash therefore just empties the stack.
    undo_drop_oldest(undo_state.count);
    if (!s) return;
    for (int i = 0; i < UNDO_DEPTH; ++i) undo_state.stack[i] = s->records[i];
    undo_state.count = uint8_t(s->count);
    mem_free(s);
}

void undo_drop_newest() {
    if (!undo_state.count) return;
    UndoRecord* r = take_at(undo_state.count - 1);
    GraphRecord* doc = graph_current ? (graph_current->owner ? graph_current->owner : graph_current) : nullptr;
    // If record A was pushed on an unmodified graph and B after it, B's push found the mark
    // already set and stored no graph. Dropping B therefore leaves the mark alone.
    if (r == undo_state.newest_push && doc && doc == undo_state.marked_by_push) doc->modified = 0;
    undo_state.newest_push = nullptr;
    undo_state.marked_by_push = nullptr;
    undo_free_record(r);
}

void undo_drop_oldest(int n) {
    while (n-- > 0 && undo_state.count) undo_free_record(take_at(0));
}

void undo_free_record(UndoRecord* r) {
    if (!r) return;
    // Forgets the pointer before the memory goes, so that a later record at the same address is
    // not taken for this one.
    if (r == undo_state.newest_push) {
        undo_state.newest_push = nullptr;
        undo_state.marked_by_push = nullptr;
    }
    if (r->type == UNDO_CURVE_DELETED && r->value) {
        auto* c = reinterpret_cast<CurveRecord*>(r->value);
        // Releasing the curve must not itself push undo records.
        ++undo_state.quiet;
        if (c->id > 0 && !obj_exists(c->id)) c->id = 0;
        c->next = nullptr;
        crv_free_record(c);
        --undo_state.quiet;
    }
    mem_free(r);
}

void undo_reset() {
    while (undo_state.count) undo_free_record(take_at(undo_state.count - 1));
    // Also clears the flags and the note of the newest push, which freeing the records does not do
    // by itself.
    undo_state = UndoState{};
}
