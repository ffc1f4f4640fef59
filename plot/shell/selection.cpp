// Selection and edit verbs.
#include "plot/shell/selection.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "plot/data/command_line.h"
#include "plot/data/reader.h"
#include "plot/data/add_curves.h"
#include "plot/graph/axis_links.h"
#include "plot/graph/graph.h"
#include "plot/graph/layout.h"
#include "plot/graph/legend.h"
#include "plot/graph/notes.h"
#include "plot/graph/titles.h"
#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/strings.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/platform/win_menu.h"
#include "plot/platform/win_messages.h"
#include "plot/render/curve_style.h"
#include "plot/render/extents.h"
#include "plot/render/redraw.h"
#include "plot/shell/curve_menu.h"
#include "plot/shell/messages.h"
#include "plot/shell/prompts.h"
#include "plot/shell/startup.h"
#include "plot/shell/toolbar.h"
#include "plot/shell/undo.h"
#include "plot/shell/dispatch.h"
#include "plot/data/clipboard.h"

// Holds the current selection, works out which kind of object a verb is meant for, and runs the
// verb on it. The verb number waits in sel_state.pending_verb while ask_kind gets the kind, from a
// popup or from the next waiting word, and then passes control to the graph, curve, axis, note,
// line or tic handler. The handlers read the verb from there and clear it, so it must be set
// before they run. Graph data is reached through the owning graph, because graph_current may point
// at an axes record. Blinking shares the same state but advances separately, one display block per
// step.
SelectionState sel_state;
uint8_t sel_blink_enabled = 1;

namespace {

// The bits run from high to low in the order of the KIND_ values, so kind_bit[k] is the mask of
// kind k. The tables below and the two arrays indexed by kind depend on that order.
constexpr uint8_t G = 0x80, C = 0x40, X = 0x20, Y = 0x10, Z = 0x08, A = 0x04, L = 0x02, T = 0x01;
constexpr uint8_t kind_bit[KIND_COUNT] = {G, C, X, Y, Z, A, L, T};

// One table per graph kind, indexed by verb or axis command number.
constexpr uint8_t table_xy[16] = {G | C | X | Y | A | L | T, G | C | X | Y, G | C | X | Y | A | L | T,
                                  C | X | Y | A | L, G | C, G | C | X | Y | A | L, X | Y, X | Y, G | X | Y,
                                  X | Y, G | X | Y, X | Y, X | Y, G | C, G | C, 0};
constexpr uint8_t table_contour[16] = {G | C | A | L | T, G | C | X | Y | Z, G | C | A | L | T, X | Y | A | L,
                                       G | C, G | X | Y | A | L, X | Y | Z, X | Y | Z, G | X | Y | Z, 0,
                                       G | X | Y | Z, X | Y | Z, 0, C, C, 0};
constexpr uint8_t table_polar[16] = {G | C | A | L | T, G | C | X | Y, G | C | A | L | T, X | Y | A | L, G | C,
                                     G | C | A | L, X | Y, X, G, 0, X | Y, X | Y, 0, G | C, G | C, 0};
constexpr uint8_t table_3d[16] = {G | C | A | L | T, G | C | X | Y | Z, G | C | A | L | T, A | L, G | C, G | C | A | L,
                                  X | Y | Z, X | Y | Z, G | X | Y | Z, 0, G | X | Y | Z, X | Y | Z, 0, G | C, C, 0};

// Byte sets of curve operations.
constexpr uint8_t need_curve[] = {1, 2, 13, 31, 23, 4, 33, 20, 29, 15, 16, 17, 18};
constexpr uint8_t xy_polar_only[] = {25, 26, 22, 27, 24, 14, 32};
constexpr uint8_t may_choose_all[] = {22, 27, 32, 29, 20, 13, 24, 2, 33, 4};
constexpr uint8_t graph_verbs[] = {0, 1, 2, 13, 4, 5, 14};

template <size_t N>
bool in_set(const uint8_t (&set)[N], int v) {
    for (uint8_t m : set)
        if (m == v) return true;
    return false;
}

// The axis of a kind when it is the only one that applies: graph 3, x 0, y 1, z 2.
constexpr int kind_axis[KIND_COUNT] = {3, -1, 0, 1, 2, -1, -1, -1};
// Menu commands whose texts name the kinds in the popup.
constexpr int kind_command[KIND_COUNT] = {251, 252, 253, 254, 254, 256, 257, 258};

// While sel_use_axes_record has switched graph_current to an alternate or private axes record, the
// curves, notes and lines are still those of the owner. Returns null when there is no graph.
GraphRecord* owner_graph() {
    GraphRecord* g = graph_current;
    return g && g->owner ? g->owner : g;
}

// Having a private axes record is not enough: the curve uses its own axis in dimension d only when
// axes[d] holds the curve's own id.
bool has_private_axis(const GraphRecord* g, int d) {
    for (const CurveRecord* c = g->curves; c; c = c->next)
        if (c->private_axes && c->axes[d] == c->id) return true;
    return false;
}

// A part of a command whose owner is not built yet: the command's shared notice.
void not_available(const char* what) {
    trace_printf("%s: not available yet\n", what);
    // With a menu command in progress the shared notice speaks for it and `what` goes only to the
    // trace; otherwise `what` is put into the status line.
    if (app_last_command > 0) {
        app_not_available(app_last_command, 0);
        return;
    }
    char text[120];
    std::snprintf(text, sizeof text, "%s is not available yet.", what);
    tb_status_draw(text, 0, 0);
    trace_printf("%s\n", text);
}

void feature_only(const char* kinds) {
    msg_concat3("This feature works with ", kinds, " curves only.");
}

HMENU menu_in_use() {
    HMENU m = app_main_window ? GetMenu(app_main_window) : nullptr;
    return m ? m : app_menu_qm;
}

// A menu command's item text: from the menu in use, else from the standard menu.
std::string command_text(int command, HMENU first) {
    // The fallback covers a null menu as well as one without the command. If neither menu has the
    // text the result is empty, which callers must accept.
    char text[128] = "";
    if (!(first && GetMenuString(first, UINT(command), text, sizeof text, MF_BYCOMMAND) > 0) && app_menu_qm)
        GetMenuString(app_menu_qm, UINT(command), text, sizeof text, MF_BYCOMMAND);
    return text;
}

// The kind popup: returns the chosen popup id (929-936) or 0.
int kind_popup() {
    HMENU popup = CreatePopupMenu();
    std::string title = command_text(app_last_command, app_last_command == 309 ? app_menu_qmw : menu_in_use());
    // A menu text carries its shortcut after a tab; the heading needs only the part before it,
    // without the '&' marks and in capitals.
    if (const size_t tab = title.find('\t'); tab != std::string::npos) title.erase(tab);
    std::string clean;
    for (char ch : title)
        if (ch != '&') clean += char(std::toupper(static_cast<unsigned char>(ch)));
    AppendMenu(popup, MF_STRING | MF_GRAYED, 0, clean.c_str());
    AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
    for (int k = 0; k < KIND_COUNT; ++k) {
        if (!sel_state.enabled[k]) continue;
        std::string text = command_text(kind_command[k], menu_in_use());
        if (const size_t tab = text.find('\t'); tab != std::string::npos) text.erase(tab);
        if (text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0) text.resize(text.size() - 3);
        // Y and Z share menu command 254, so the Z entry is the Y text with its second character
        // replaced. This counts on the text starting with '&' followed by the axis letter.
        if (k == KIND_Z && text.size() > 1) text[1] = 'Z';
        const bool checked = (k >= KIND_X && k <= KIND_Z) && sel_state.axis_choice[k - KIND_X];
        AppendMenu(popup, MF_STRING | (checked ? MF_CHECKED : 0), UINT_PTR(SEL_POPUP_FIRST + k), text.c_str());
    }
    POINT at{0, 0};
    GetCursorPos(&at);
    // Cleared before the menu opens, so that an answer left from an earlier popup cannot be
    // returned when this one is cancelled.
    app_popup_answer = 0;
    HWND owner = app_main_window;
    if (owner) TrackPopupMenu(popup, TPM_LEFTBUTTON, at.x - 20, at.y - 40, 0, owner, nullptr);
    DestroyMenu(popup);
    MSG m;
    // TrackPopupMenu posts the choice as WM_COMMAND, so it is still in the queue when the menu
    // closes and is fetched here to give the caller an answer at once. Other commands found on the
    // way are dispatched, not dropped.
    while (owner && PeekMessage(&m, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
        const int id = LOWORD(m.wParam);
        if (id >= SEL_POPUP_FIRST && id < SEL_POPUP_FIRST + KIND_COUNT) app_popup_answer = id;
        else DispatchMessage(&m);
    }
    const int answer = app_popup_answer;
    return answer >= SEL_POPUP_FIRST && answer < SEL_POPUP_FIRST + KIND_COUNT ? answer : 0;
}

// Asks for the kind of a verb; with run set, runs the verb on it.
void ask_kind(int verb, bool run) {
    sel_state.pending_verb = uint8_t(verb);
    // -1 stands for no choice, since 0 is a real axis number. Both fields are reset first so that
    // a cancelled popup or an unknown word does not leave the previous answer behind.
    sel_state.chosen_item = -1;
    sel_state.chosen_axis = -1;
    if (!cmd_file_depth && !sz_word_list[0]) {
        sel_applicable_kinds(verb);
        const int item = kind_popup();
        if (item) {
            sel_state.chosen_item = item;
            sel_state.chosen_axis = kind_axis[item - SEL_POPUP_FIRST];
        } else {
            sel_state.pending_verb = 0;
        }
        // The check marks serve one popup only; the next one starts without them unless
        // sel_set_axis_choice sets them again.
        sel_state.axis_choice[0] = sel_state.axis_choice[1] = sel_state.axis_choice[2] = 0;
    } else {
        char word[32] = "";
        rd_next_token(word, sizeof word - 1);
        // The empty word is tested first because strchr would find the string's terminating zero
        // and give an index behind the last kind letter.
        const char* k = word[0] ? std::strchr(SEL_KIND_LETTERS, std::tolower(static_cast<unsigned char>(word[0])))
                                : nullptr;
        if (k) {
            const int index = int(k - SEL_KIND_LETTERS);
            sel_state.chosen_item = SEL_POPUP_FIRST + index;
            sel_state.chosen_axis = kind_axis[index];
        }
    }
    if (!run || sel_state.chosen_item < 0) return;
    switch (sel_state.chosen_item - SEL_POPUP_FIRST) {
    case KIND_GRAPH: sel_run_graph_verb(); break;
    // Operation 0 tells crv_run_command to go on with the verb already in pending_verb.
    case KIND_CURVE: crv_run_command(0); break;
    case KIND_X: sel_axis_verb(0); break;
    case KIND_Y: sel_axis_verb(1); break;
    case KIND_Z: sel_axis_verb(2); break;
    case KIND_NOTE: sel_note_verb(); break;
    case KIND_LINE: sel_line_verb(); break;
    case KIND_TIC:
        // From here on the popup heading and the not-available notice refer to the tic command,
        // not to the command that opened this popup.
        app_last_command = 258;
        sel_tic_verb();
        break;
    }
}

// The blink cursor's position: a cell (16 the general list) and a block number in it.
int blink_ordinal = -1;

const DisplayBlock* chain_of(const ViewportRecord* vp, int cell) {
    // Cell 16 is not a bucket: it stands for the viewport's general list. The bucket table may be
    // absent, and then the cells 0-15 count as empty.
    if (cell == 16) return vp->first;
    return vp->buckets ? vp->buckets->first[cell] : nullptr;
}

const DisplayBlock* nth(const DisplayBlock* b, int n) {
    while (b && n-- > 0) b = b->next;
    return b;
}

// Moves the cursor to the next block of the object's lists: the general list, then the bucket
// cells in order, then round again. The cursor is a position, not a pointer, so a list that
// was cleared or rebuilt since the last step is never read through a stale block.
const DisplayBlock* blink_advance(const ViewportRecord* vp) {
    // There are 17 lists, so 17 moves lead back to the starting one and its first block. An object
    // with a single block therefore gets that block at each step, and null is returned only when
    // no list has a block.
    for (int tries = 0; tries < 18; ++tries) {
        if (blink_ordinal >= 0) {
            if (const DisplayBlock* b = nth(chain_of(vp, sel_state.blink_cell), blink_ordinal + 1)) {
                ++blink_ordinal;
                return b;
            }
        }
        sel_state.blink_cell = uint8_t(sel_state.blink_cell == 16 ? 0 : sel_state.blink_cell + 1);
        blink_ordinal = -1;
        if (const DisplayBlock* b = chain_of(vp, sel_state.blink_cell)) {
            blink_ordinal = 0;
            return b;
        }
    }
    return nullptr;
}

// Plays one block by itself, joined lines as plain lines.
void play_alone(const DisplayBlock* b) {
    if (b->op[0] == DrawOpcode::Polyline) {
        static thread_local std::string copy;
        // A polyline block is copied as raw bytes of its own size, because a plain DisplayBlock
        // copy is not made for it. The buffer is reused by the next call.
        copy.assign(reinterpret_cast<const char*>(b), DL_POLY_BLOCK_SIZE);
        auto* c = reinterpret_cast<DisplayBlock*>(copy.data());
        c->next = nullptr;
        dl_play(c);
        return;
    }
    DisplayBlock c = *b;
    // The copy is cut off from its chain so that dl_play stops after this one block; the stored
    // list itself is not changed.
    c.next = nullptr;
    // The loop trusts count to lie within the op array; sel_blink_step checks this before calling.
    for (int i = 0; i < c.count; ++i)
        if (c.op[i] == DrawOpcode::LineTo || c.op[i] == DrawOpcode::LineTo2) c.op[i] = DrawOpcode::Line;
    dl_play(&c);
}

}  // namespace

// Kinds without a case of their own use the 3D table. Each table has 16 entries, so the caller
// must keep the verb within 0-15.
const uint8_t* sel_table_for_kind(int graph_kind) {
    switch (graph_kind) {
    case GRAPH_XY: return table_xy;
    case GRAPH_CONTOUR: return table_contour;
    case GRAPH_POLAR: return table_polar;
    default: return table_3d;
    }
}

int32_t sel_selected_curve() {
    if (sel_state.kind != SEL_CURVE || sel_state.object_id <= 0) return 0;
    // The id is looked up again on each call, so a curve deleted since it was selected counts as
    // no selection.
    return crv_find(sel_state.object_id) ? sel_state.object_id : 0;
}

void sel_clear_highlight() {
    // The status line is refreshed even when there is no frame to remove, which is why this comes
    // before the early returns.
    tb_status_draw(nullptr, sel_selected_curve(), 0);
    const int32_t frame = sel_state.frame_id;
    if (frame <= 0 || !obj_exists(frame)) return;  // a frame deleted meanwhile is not touched
    ViewportRecord* vp = obj_lookup(frame);
    if (vp->box[2] <= vp->box[0] && vp->box[3] <= vp->box[1]) return;
    const int32_t previous = fwe_current();
    fwe_select(frame);
    if (vp->write_mode == 3) fwe_redraw(frame);
    else fwe_hide(frame);
    dl_clear(frame);
    fwe_show(frame, 1, 0);
    const int32_t empty[4] = {0, 0, 0, 0};
    fwe_set_device_rect(frame, empty);
    vp->write_mode = 0;
    // Work on the frame changes the current viewport, so the earlier one is selected again,
    // provided that it still exists.
    if (previous > 0 && obj_exists(previous)) fwe_select(previous);
}

void sel_set(int32_t id, int32_t highlight, int kind) {
    SelectionState& s = sel_state;
    if (!s.frozen && !(s.object_id == 0 && id == 0 && s.mode == -1)) {
        // The old id must go before sel_clear_highlight runs, because that call writes the still
        // selected curve to the status line.
        if (s.object_id != 0 && id == 0) s.object_id = 0;
        sel_clear_highlight();
        s.object_id = id;
        s.kind = int8_t(kind);
        // mode doubles as an axis number for sel_which_axis: 0 x, 1 y, 3 the graph, -1 no axis
        // selected.
        s.mode = int8_t(kind == SEL_X_AXIS ? 0 : kind == SEL_Y_AXIS ? 1 : kind == SEL_PAGE_GRAPH ? 3 : -1);
        if (kind == SEL_CURVE)
            if (const CurveRecord* c = crv_find(id))
                if (GraphRecord* g = owner_graph())
                    for (int d = 0; d < 3; ++d) g->axes_sel[d] = c->axes[d];
        sel_blink_start(highlight);
        if (id) tb_status_draw(nullptr, id, 0);
    }
    // This part runs even while the selection is frozen: kind -1 removes the frame and the axis
    // mode, though the frozen object id stays.
    if (kind == -1) {
        sel_clear_highlight();
        s.mode = -1;
    }
}

void sel_blink_start(int32_t object) {
    sel_state.highlighted = object > 0 && obj_exists(object) ? object : 0;
    sel_state.blink_owner = sel_state.highlighted;
    sel_state.blink_block = nullptr;
    // Cell 16 without a block number makes the first step wrap to cell 0; the general list follows
    // after cell 15.
    sel_state.blink_cell = 16;
    blink_ordinal = -1;
}

void sel_blink_step() {
    SelectionState& s = sel_state;
    if (!s.highlighted || !sel_blink_enabled) return;
    if (!obj_exists(s.highlighted)) {  // the object went away: stop, never replay a freed list
        sel_blink_start(0);
        return;
    }
    const ViewportRecord* vp = obj_lookup(s.highlighted);
    const DisplayBlock* b = blink_advance(vp);
    s.blink_block = const_cast<DisplayBlock*>(b);
    // A count larger than the op array would send play_alone past its end, so such a block is
    // skipped; the cursor has already moved on.
    if (!b || b->count > DL_OPS_PER_BLOCK) return;
    if (!dev_begin()) return;
    uint8_t saved_map[FWE_COLOURS];
    // The colour map is shared with all other drawing, so it is saved, zeroed for these two passes
    // and put back before dev_end. The write mode is not saved but set to 0 afterwards.
    std::memcpy(saved_map, fwe_colour_map, sizeof saved_map);
    std::memset(fwe_colour_map, 0, sizeof fwe_colour_map);
    dev_set_write_mode(3);
    play_alone(b);
    dev_polyline_flush();
    play_alone(b);
    dev_polyline_flush();
    std::memcpy(fwe_colour_map, saved_map, sizeof saved_map);
    dev_set_write_mode(0);
    dev_end();
}

// Fills enabled[] for the popup and returns how many kinds are set. last_kind ends as the highest
// enabled kind, so it names the only one when the result is 1, which sel_which_axis relies on.
int sel_applicable_kinds(int verb) {
    SelectionState& s = sel_state;
    std::memset(s.enabled, 0, sizeof s.enabled);
    s.last_kind = 0;
    GraphRecord* g = owner_graph();
    if (!g || verb < 0 || verb > 15) return 0;
    if (verb == VERB_ADD && mem_shortage) return 0;
    uint8_t bits = sel_table_for_kind(g->kind)[verb];
    // An XY graph showing a contour map also has a z axis. Verb 7, for example, starts with X and
    // Y (0x30) and becomes 0x38, so three kinds are offered and not two.
    if (g->kind == GRAPH_XY && (verb == 7 || verb == 8 || verb == 11) && (bits & Y) && extent_has_contour_map())
        bits |= Z;
    int n = 0;
    for (int k = 0; k < KIND_COUNT; ++k) {
        bool ok = (bits & kind_bit[k]) != 0;
        switch (k) {
        case KIND_GRAPH:
            if (verb == VERB_NEXT) ok = ok && graph_count() > 1;
            if (verb == VERB_TRANSFORM) ok = ok && g->curves;
            break;
        case KIND_CURVE: ok = ok && g->curves; break;
        case KIND_X:
        case KIND_Y:
            if (verb == VERB_DELETE || verb == VERB_NEXT) {
                const int d = k - KIND_X;
                // Deleting an axis or going to the next needs more than the main axis: either the
                // alternate axis in use (code 1) or a curve with its own axis in this dimension.
                ok = ok && ((g->alternate && g->alternate->axes_sel[d] == 1) || has_private_axis(g, d));
            }
            break;
        case KIND_NOTE: ok = ok && g->notes; break;
        case KIND_LINE: ok = ok && g->lines; break;
        case KIND_TIC: ok = ok && (g->manual_tics[0] || g->manual_tics[1]); break;
        default: break;
        }
        s.enabled[k] = ok;
        if (ok) {
            ++n;
            s.last_kind = uint8_t(k);
        }
    }
    return n;
}

void sel_ask_kind(int verb) { ask_kind(verb, true); }

int sel_which_axis(int command) {
    SelectionState& s = sel_state;
    int axis = s.mode == 0 || s.mode == 1 || s.mode == 3 ? s.mode : -1;
    // A single applicable kind is taken without asking, and it overrides a selected axis. On a
    // polar graph command 7 allows only x and gives 0, while command 8 allows only the graph and
    // gives 3.
    if (sel_applicable_kinds(command) == 1) {
        s.mode = -1;
        axis = kind_axis[s.last_kind];
    } else if (axis < 0 || cmd_file_depth || sz_word_list[0]) {
        // ask_kind stores the command number as the pending verb, so the caller's verb is kept
        // here and put back. In a command file, or with words waiting, the axis is read from there
        // even if one is selected.
        const uint8_t pending = s.pending_verb;
        ask_kind(command, false);
        s.pending_verb = pending;
        axis = s.chosen_axis;
    }
    return axis;
}

void sel_set_axis_choice(int axis, int value) {
    // Marks count only while no axis is selected. Z is accepted only if the first curve's column
    // definition is exactly "z".
    if (sel_state.mode != -1 || axis < 0 || axis > 2) return;
    if (axis == 2) {
        const GraphRecord* g = owner_graph();
        const CurveRecord* first = g ? g->curves : nullptr;
        if (!(first && first->column_def && std::strcmp(first->column_def, "z") == 0)) return;
    }
    sel_state.axis_choice[axis] = uint8_t(value ? 1 : 0);
}

void sel_run_graph_verb() {
    const int verb = sel_state.pending_verb;
    // The verb is taken out before it runs, so a later call does not find it still pending.
    sel_state.pending_verb = 0;
    if (!in_set(graph_verbs, verb)) return;
    switch (verb) {
    case VERB_ADD: graph_add(); break;
    case VERB_DELETE: graph_delete(1); break;
    case VERB_RESTYLE: cstyle_restyle_all(); break;
    case VERB_NEXT: graph_view_next(); break;
    case VERB_TITLE: title_edit(owner_graph(), 3); break;
    case VERB_TRANSFORM: not_available("Transform"); break;
    default: not_available(app_prompt_title[0] ? app_prompt_title : "This command"); break;
    }
}

void sel_axis_verb(int dimension) {
    if (sel_state.pending_verb == VERB_TITLE && dimension >= 0 && dimension <= 2) title_edit(axis_record_for_dim(dimension), dimension);
    else not_available(app_prompt_title[0] ? app_prompt_title : "Axis editing");
    sel_state.pending_verb = 0;
    // An axis verb ends the selection whether or not it could be carried out.
    sel_set(0, 0, -1);
}

// Whether the file being read may delete every note of the graph: a document-level file asks
// first, as for the Delete command itself.
bool sel_file_may_delete_notes() { return app_command_permitted(201, "delete all annotations"); }

void sel_note_verb() {
    const int verb = sel_state.pending_verb;
    sel_state.pending_verb = 0;
    GraphRecord* g = owner_graph();
    // A delete from a command file removes all notes without a popup, but only after the
    // permission check; a refusal leaves the graph as it was.
    if (verb == VERB_DELETE && cmd_file_depth) {
        if (!sel_file_may_delete_notes()) return;
        if (g) {
            note_free_chain(g->notes);
            g->notes = nullptr;
            note_free_pending();
        }
        return;
    }
    if ((verb == VERB_DELETE || verb == VERB_MOVE) && !(g && g->notes)) {
        msg_concat3("There are no ", "annotations", verb == VERB_DELETE ? " to delete." : " to move.");
        return;
    }
    // The notes are not built yet. A document file deleting every note needs the command rights
    // of the file being read before it may run.
    not_available("Annotations");
}

void sel_line_verb() {
    const int verb = sel_state.pending_verb;
    sel_state.pending_verb = 0;
    const GraphRecord* g = owner_graph();
    if ((verb == VERB_DELETE || verb == VERB_MOVE) && !(g && g->lines)) {
        msg_concat3("There are no ", "lines", verb == VERB_DELETE ? " to delete." : " to move.");
        return;
    }
    not_available("Lines");
}

void sel_tic_verb() {
    // 11 is the index in the kind tables that lists the axes having tics. A negative answer means
    // that nothing was chosen.
    const int axis = sel_which_axis(11);
    sel_state.pending_verb = 0;
    if (axis < 0) return;
    not_available("Tics");
}

void sel_transform_command() {
    // In a command file the selection on screen must not decide the target, so it is dropped and
    // the kind comes from the file's next word.
    if (cmd_file_depth) sel_set(0, 0, -1);
    if (sel_selected_curve()) crv_run_command(VERB_TRANSFORM);
    else sel_ask_kind(VERB_TRANSFORM);
}
void sel_next_command() { sel_ask_kind(VERB_NEXT); }
void sel_restyle_command() { sel_ask_kind(VERB_RESTYLE); }

// Code 0 is the graph's main axes, 1 the alternate record, and anything above 5 the id of a curve
// with private axes. A negative axis_kind takes the code from axes_sel. Returns 1 with
// graph_current switched, or 0 with it on the owner; the caller goes back with sel_back_to_owner.
int sel_use_axes_record(int dimension, int axis_kind) {
    sel_back_to_owner();
    GraphRecord* g = graph_current;
    if (!g || dimension < 0 || dimension > 1) return 0;
    const int code = axis_kind < 0 ? g->axes_sel[dimension] : axis_kind;
    if (code == 1 && g->alternate) {
        graph_current = g->alternate;
        return 1;
    }
    if (code > 5)
        for (CurveRecord* c = g->curves; c; c = c->next)
            if (c->id == code && c->private_axes) {
                graph_current = c->private_axes;
                return 1;
            }
    return code == 0;
}

void sel_back_to_owner() {
    if (graph_current && graph_current->owner) graph_current = graph_current->owner;
}

int crv_move_in_legend(int32_t id, int direction) {
    GraphRecord* g = owner_graph();
    CurveRecord* c = crv_find(id);
    if (!g || !c) return 0;
    CurveRecord* mark = nullptr;
    if (direction == 17) {  // up: in front of the nearest legend curve before it
        // The last match before c wins, so curves without a legend text are passed over. With A, B
        // (no legend) and C, moving C up gives C, A, B; a move to just before B would not change
        // the legend.
        for (CurveRecord* k = g->curves; k && k != c; k = k->next)
            if (k->legend && k->legend[0]) mark = k;
        if (!mark) return 0;
        // The curve is taken out before it is linked in again; otherwise the list would hold it at
        // two places.
        crv_unlink(c);
        CurveRecord** link = &g->curves;
        while (*link != mark) link = &(*link)->next;
        c->next = mark;
        *link = c;
    } else {  // down: right behind the nearest legend curve after it
        for (CurveRecord* k = c->next; k && !mark; k = k->next)
            if (k->legend && k->legend[0]) mark = k;
        // No legend curve further on means that c is already the last entry, and the list stays as
        // it is.
        if (!mark) return 0;
        crv_unlink(c);
        c->next = mark->next;
        mark->next = c;
    }
    // The legend is rebuilt with output off and then only its viewport is redrawn, so the rest of
    // the graph is not drawn again. The earlier output setting is restored, not assumed to be on.
    const int saved = fwe_output_enabled();
    fwe_set_output_enabled(0);
    legend_refresh();
    fwe_set_output_enabled(saved);
    if (g->legend_vp > 0 && obj_exists(g->legend_vp)) fwe_redraw(g->legend_vp);
    return 1;
}

void crv_named_command(int operation, const char* verb_name) {
    // The title is read again by crv_run_command as the word for the curve chooser; a null name
    // empties it, and the chooser then says "editing".
    std::snprintf(app_prompt_title, sizeof app_prompt_title, "%s", verb_name ? verb_name : "");
    crv_run_command(operation);
}

void crv_run_command(int operation) {
    SelectionState& s = sel_state;
    // Operation 0 keeps the verb that ask_kind stored.
    if (operation) s.pending_verb = uint8_t(operation);
    const int verb = s.pending_verb;
    GraphRecord* g = owner_graph();
    if (!g) return;
    switch (verb) {
    case VERB_ADD: s.pending_verb = 0; addc_from_file_or_equation(); return;
    case VERB_MOVE: s.pending_verb = 0; not_available("Move data"); return;
    case VERB_NEXT: s.pending_verb = 0; crv_next(0); return;
    default: break;
    }
    int32_t id = sel_selected_curve();
    bool chosen_here = false;
    if (!id) {
        const char* word = app_prompt_title[0] ? app_prompt_title : "editing";
        bool allow_all = in_set(may_choose_all, verb);
        if (verb == 31) {
            std::snprintf(app_prompt_title, sizeof app_prompt_title, "table");
            word = app_prompt_title;
            // Curves that all show one data set are edited as that one set.
            bool one_set = g->curves != nullptr;
            // Comparing the block pointers shows whether the curves share the same data, not
            // merely equal values. Only then may the table be opened for all of them.
            for (const CurveRecord* c = g->curves; c; c = c->next) one_set = one_set && c->blocks == g->curves->blocks;
            allow_all = one_set;
        }
        id = crv_choose(word, allow_all);
        if (id == -1) tb_status_draw("All curves...", 0, 0);
        else if (id) tb_status_draw(nullptr, id, 0);
        // No curve chosen ends the command, except for a transform in a command file, which goes
        // on with id 0.
        if (!id && !(verb == VERB_TRANSFORM && cmd_file_depth)) {
            s.pending_verb = 0;
            return;
        }
        chosen_here = true;
    }
    const int kind = g->kind;
    if (in_set(need_curve, verb)) {
        switch (verb) {
        case 2: crv_delete(id); break;
        case 4:
            if (id == -1) cstyle_restyle_all();
            else cstyle_restyle_curve(id);
            break;
        case 16:
            if (clip_copy_curve_text(id)) tb_status_draw("(Data in Clipboard)", id, 0);
            break;
        case 15:  // a cut whose copy failed keeps the curve
            if (clip_copy_curve_text(id)) crv_delete(id);
            break;
        case 17:
        case 18: crv_move_in_legend(id, verb); break;
        case 23: break;
        case 1: not_available("Legend text"); break;
        case 13: not_available("Transform"); break;
        case 20: not_available("Polynomial fit"); break;
        case 29: not_available("Equation fit"); break;
        case 31: not_available("Edit data"); break;
        case 33: not_available("XYZ to grid"); break;
        default: break;
        }
    } else if (in_set(xy_polar_only, verb)) {
        if (kind == GRAPH_XY || kind == GRAPH_POLAR || (kind == GRAPH_XYZ && verb == 14)) not_available("This tool");
        else feature_only("XY and polar");
    } else if (verb == 21 && g->curves && g->curves->column_def && std::strchr(g->curves->column_def, 'z')) {
        not_available("Surface spline");
    } else if (verb == 28) {
        if (kind == GRAPH_POLAR) feature_only("surfaces & XY");
        else not_available("Integral");
    } else if (verb == 21 || verb == 30 || verb == 34) {
        // Operation 21 gets here only if the first curve has no z column; with one it was taken as
        // a surface spline above.
        if (kind != GRAPH_XY) feature_only("XY");
        else if (verb == 34) crv_popup(id, 'v');
        else not_available(verb == 21 ? "Spline" : "Derivative");
    }
    // Only a curve picked for this one command is deselected; one that was selected beforehand
    // stays selected for the next command.
    if (chosen_here && sel_state.kind == SEL_CURVE) sel_set(0, 0, -1);
    s.pending_verb = 0;
}

void sel_update_verbs() {}

void sel_reset() {
    sel_state = SelectionState{};
    sel_state.kind = 0;
    // These fields need -1 after the state is cleared, because 0 would mean the x axis or a chosen
    // item.
    sel_state.mode = -1;
    sel_state.chosen_item = -1;
    sel_state.chosen_axis = -1;
    sel_state.blink_cell = 16;
    sel_blink_enabled = 1;
    // The block number is kept outside SelectionState, so clearing the structure does not reset
    // it.
    blink_ordinal = -1;
    crv_reset();
}
