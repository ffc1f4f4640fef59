// Graph model: construction and freeing of GraphRecords, the page and minimised lists, viewing
// the next graph, deleting graphs, Close All and the background painting around the graphs.
#include "plot/graph/graph.h"
#include "plot/shell/undo.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "plot/data/reader.h"
#include "plot/kernel/draw_clip.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/shell/settings.h"
#include "plot/render/curve_style.h"
#include "plot/shell/main_loop.h"
#include "plot/shell/prompts.h"
#include "plot/graph/layout.h"
#include "plot/graph/lines.h"
#include "plot/graph/manual_tics.h"
#include "plot/graph/notes.h"
#include "plot/render/page.h"
#include "plot/shell/graph_window.h"
#include "plot/shell/main_loop.h"

namespace {
// The page's graph lists and the graph switches; graph_reset frees the graphs and assigns a
// fresh value.
struct GraphListState {
    // graph_free_record points this for a while at the graph it frees, which may already be out of
    // both lists.
    GraphRecord* current = nullptr;
    // Ordered from the bottom of the page to the top: next leads to the graph above, prev to the
    // one below.
    GraphRecord* page_list = nullptr;
    GraphRecord* minimised_list = nullptr;
    // Set while graphs are closed in bulk, which stops the question and the redraw after each
    // deletion. If it is already set when graph_close_all starts, it means shutdown.
    uint8_t closing_all = 0;
    uint8_t auto_new = 1;
    uint8_t tile_minimise = 0;
    uint8_t mode_3d = 0;
    uint8_t grid_flag = 0;
    uint8_t mem_check = 0;
} graph_state;
}  // namespace

// These names are references into graph_state, so the assignment in graph_reset resets what every
// user of them sees.
GraphRecord*& graph_current = graph_state.current;
GraphRecord*& graph_page_list = graph_state.page_list;
GraphRecord*& graph_minimised_list = graph_state.minimised_list;
uint8_t& graph_closing_all = graph_state.closing_all;
uint8_t& graph_auto_new = graph_state.auto_new;
uint8_t& graph_tile_minimise = graph_state.tile_minimise;
uint8_t& graph_3d_mode = graph_state.mode_3d;
uint8_t& graph_grid_flag = graph_state.grid_flag;
uint8_t& graph_mem_check = graph_state.mem_check;

// How the line clipper of the drawing layer sees the page's graphs.
static void graph_connect_clipper() {
    if (draw_clip_graphs.next) return;  // a test may have put its own
    draw_clip_graphs.next = [](GraphRecord* g) { return g ? g->next : nullptr; };
    draw_clip_graphs.frame_viewport = [](GraphRecord* g) { return g->frame_vp; };
    draw_clip_graphs.plot_viewport = [](GraphRecord* g) { return g->plot_vp; };
    draw_clip_graphs.legend_viewport = [](GraphRecord* g) { return g->legend_on ? g->legend_vp : 0; };
    draw_clip_graphs.current = [] { return graph_current; };
}

// Starts from zeroed memory and sets the fields that need another default; kind, perspective and
// box mode follow the current graph. The record is in no list and has no viewports, so the caller
// links it and makes it current. Returns null when the allocation fails.
GraphRecord* graph_new_record() {
    graph_connect_clipper();
    auto* g = static_cast<GraphRecord*>(mem_alloc_zeroed(sizeof(GraphRecord)));
    if (!g) return nullptr;
    const GraphRecord* cur = graph_current;
    g->kind = cur ? cur->kind : GRAPH_XY;
    g->perspective = cur ? cur->perspective : 1;
    g->box_mode = cur ? cur->box_mode : 'f';
    // The identity view: rotation by 0 degrees about the x axis.
    g->rotation[0] = g->rotation[4] = g->rotation[8] = 1.0f;
    for (int d = 0; d < 3; ++d) {
        g->auto_tics[d] = 1;
        g->major_tics[d] = 1;
        g->minor_tics[d] = 1;
        g->linear[d] = 1;
        g->polar_side[d] = 'c';
        g->grid_density[d] = app_settings.grid_kind;
        g->mirror_pending[d] = GRAPH_NO_MIRROR;
    }
    for (int s = 0; s < 6; ++s) g->auto_end[s] = 1;
    const double start[4] = {0.1, 0.1, 1.1, 1.1};
    // Slots 0 to 3 are x min, y min, x max and y max, so both axes start at 0.1 to 1.1. The z
    // slots stay zero.
    for (int s = 0; s < 4; ++s) {
        g->range[s] = g->extent[s] = start[s];
        g->range_f[s] = g->extent_f[s] = float(start[s]);
    }
    g->grid_on = app_settings.grid_new_graphs;
    g->border = 1;
    g->base_day = -1;
    return g;
}

// Frees one curve of a graph: its drawing object, then the record with whatever it owns.
// Undo is never involved here: the graph's undo records went first (graph_free_record).
static void graph_free_one_curve(CurveRecord* c) {
    // Cut off first, because graph_free_curves would otherwise free the rest of the chain as well.
    c->next = nullptr;
    if (c->id > 0) obj_delete(c->id);
    graph_free_curves(c);
}

void graph_free_curves(CurveRecord* first) {
    while (first) {
        CurveRecord* next = first->next;
        cstyle_free_curve_contents(first);
        mem_pool_free(first);
        first = next;
    }
}

static void graph_free_text(char** slot) {
    mem_free(*slot);
    *slot = nullptr;
}

// The users of every data chain, counted once while a graph's curves are freed, so that each
// freed curve learns in constant time whether another curve goes on using its chain. It holds
// the curves graph_chain_in_use would walk: the page and minimised lists, the graph being
// freed and the pending curve; a curve leaves it as it leaves its graph.
namespace {
// Keeps two tables: how many counted curves start at each first block, and which curves were
// counted. With two curves on one chain the count is 2; releasing the first leaves 1, so the chain
// is still in use, and releasing the second leaves 0.
class ChainCensus {
public:
    void count_list(const GraphRecord* head) {
        for (const GraphRecord* g = head; g; g = g->next) count_curves(g->curves);
    }
    void count_curves(const CurveRecord* c) {
        for (; c; c = c->next) count(c);
    }
    void count(const CurveRecord* c) {
        // insert succeeds once per curve, so a curve met both in a list and through the graph
        // being freed counts once. Curves without data are left out.
        if (c && c->blocks && counted_.insert(c).second) ++users_[c->blocks];
    }
    // Must run while the curve still has its chain, since the count is found through c->blocks.
    void release(const CurveRecord* c) {
        if (counted_.erase(c) && c->blocks) --users_[c->blocks];
    }
    bool used_by_others(const void* block, const CurveRecord* self) const {
        auto it = users_.find(block);
        int n = it == users_.end() ? 0 : it->second;
        if (self && self->blocks == block && counted_.count(self)) --n;
        return n > 0;
    }

private:
    std::unordered_map<const void*, int> users_;
    std::unordered_set<const CurveRecord*> counted_;
};

// Points at a local of the running graph_free_record and is null otherwise; graph_chain_in_use
// answers from it while it is set.
ChainCensus* g_census = nullptr;
}  // namespace

// Frees a graph with what it owns, but does not unlink it: a listed graph has to leave its list
// first, as graph_delete and graph_reset arrange.
void graph_free_record(GraphRecord* g) {
    if (!g) return;
    undo_forget_graph(g);  // its records, and the curves they keep, go with it
    GraphRecord* saved = graph_current;
    graph_current = g;
    ChainCensus census;
    census.count_list(graph_page_list);
    census.count_list(graph_minimised_list);
    census.count_curves(g->curves);
    census.count(cstyle_pending_curve);
    ChainCensus* outer = std::exchange(g_census, &census);
    if (GraphRecord* alt = g->alternate) {
        for (char*& t : alt->titles) graph_free_text(&t);  // the y title, and any a command gave it
        if (alt->title_obj[1] > 0) obj_delete(alt->title_obj[1]);
        mem_free(alt);
        g->alternate = nullptr;
    }
    if (g->legend_vp > 0) obj_delete(g->legend_vp);
    while (CurveRecord* c = g->curves) {
        // The curve leaves the graph and the census before its contents are freed, so the last
        // curve on a chain finds no other user left.
        g->curves = c->next;
        census.release(c);
        graph_free_one_curve(c);
    }
    // Has to happen before the local census goes out of scope.
    g_census = outer;
    for (int32_t obj : g->chrome_obj)
        if (obj > 0) obj_delete(obj);
    if (g->frame_vp > 0) obj_delete(g->frame_vp);
    note_free_chain(g->notes);
    arrow_free_chain(g->lines);
    for (auto*& tics : g->manual_tics) {
        tic_free_manual_list(tics);
        tics = nullptr;
    }
    graph_free_text(&g->file_name);
    for (auto*& t : g->titles) graph_free_text(&t);
    mem_free(g);
    // If g itself was current, nothing is current afterwards and the caller has to choose a
    // successor.
    graph_current = (saved == g) ? nullptr : saved;
}

// Takes g out of the list but leaves its own prev and next as they were; graph_delete clears them
// itself.
void graph_list_unlink(GraphRecord* g, GraphRecord** head) {
    if (*head == g) {
        *head = g->next;
        if (*head) (*head)->prev = nullptr;
        return;
    }
    // Searches from the head instead of using g->prev, so a graph that is not in this list is
    // noticed and the list stays unchanged.
    GraphRecord* p = *head;
    while (p && p->next != g) p = p->next;
    if (!p) {
        trace_printf("graph_list_unlink: graph not in list\n");
        return;
    }
    p->next = g->next;
    if (g->next) g->next->prev = p;
}

// Adds g at the end, which is the top of the page. Its old links are overwritten, so it must not
// be in another list.
void graph_list_append(GraphRecord* g, GraphRecord** head) {
    g->next = nullptr;
    if (!*head) {
        *head = g;
        g->prev = nullptr;
        return;
    }
    GraphRecord* last = *head;
    while (last->next) last = last->next;
    last->next = g;
    g->prev = last;
}

void graph_list_push_front(GraphRecord* g, GraphRecord** head) {
    if (*head) (*head)->prev = g;
    g->prev = nullptr;
    g->next = *head;
    *head = g;
}

int graph_count() {
    int n = 0;
    for (GraphRecord* g = graph_page_list; g; g = g->next) ++n;
    return n;
}

static bool graph_list_uses_chain(const GraphRecord* head, const void* block, const CurveRecord* self) {
    for (const GraphRecord* g = head; g; g = g->next)
        for (const CurveRecord* c = g->curves; c; c = c->next)
            if (c != self && c->blocks == block) return true;
    return false;
}

// Two curves share a chain when their first blocks are the same. Without a census this walks both
// lists, the current graph and the pending curve.
bool graph_chain_in_use(const void* block, const CurveRecord* self) {
    if (!block) return false;
    if (g_census) return g_census->used_by_others(block, self);
    if (graph_list_uses_chain(graph_page_list, block, self)) return true;
    if (graph_list_uses_chain(graph_minimised_list, block, self)) return true;
    // The graph being freed is current but already out of its list.
    if (const GraphRecord* g = graph_current)
        for (const CurveRecord* c = g->curves; c; c = c->next)
            if (c != self && c->blocks == block) return true;
    const CurveRecord* p = cstyle_pending_curve;
    return p && p != self && p->blocks == block;
}

// Reads the graph number of a command file; `given` tells whether a number was there at all.
static GraphRecord* graph_select_token(int flags, bool* given) {
    *given = false;
    if (!rd_in_command_file()) return nullptr;
    char token[4];
    rd_next_token(token, 3);
    if (token[0] < '1' || token[0] > '9') return nullptr;
    const int n = std::atoi(token);
    if (n <= 0) return nullptr;
    *given = true;
    GraphRecord* g = graph_current;
    // Number 1 is the current graph, 2 the one below it, and so on: with three graphs and the top
    // one current, 3 is the bottom one.
    for (int i = 1; g && i < n; ++i) g = g->prev;
    // given stays true here, which is how graph_delete tells a number that is too large from no
    // number.
    if (!g) return nullptr;
    graph_make_current(g, flags);
    return g;
}

GraphRecord* graph_select_by_number(int flags) {
    bool given;
    return graph_select_token(flags, &given);
}

void graph_view_next() {
    GraphRecord* cur = graph_current;
    if (!cur) return;
    if (cur == graph_page_list && !cur->next) {
        msg_box("There are no other graphs to view.");
        return;
    }
    if (rd_in_command_file() && graph_select_by_number(1)) return;
    // Also reached for a number that names no graph; the bottom graph of the page is then shown.
    graph_make_current(graph_page_list, 1);
}

void graph_delete(int ask) {
    if (rd_in_command_file()) {
        // A number that names no graph cancels rather than deleting the current graph.
        bool given;
        if (!graph_select_token(0, &given) && given) return;
    }
    GraphRecord* g = graph_current;
    if (!g) return;
    if (ask && g->modified && !rd_in_command_file() && !graph_closing_all) {
        char text[32], answer[4] = "";
        std::snprintf(text, sizeof text, "Delete %s?", "graph");
        msg_yes_no_cancel(text, answer, 0);
        if (answer[0] != 'y') return;
    }
    GraphRecord* below = g->prev;
    graph_list_unlink(g, &graph_page_list);
    g->prev = g->next = nullptr;
    if (graph_tile_minimise) {
        graph_list_append(g, &graph_minimised_list);
    } else {
        graph_free_record(g);
    }
    if (!graph_page_list) {
        graph_current = nullptr;
        if (graph_auto_new) graph_add();
        return;
    }
    // The bottom graph was deleted, so the top one takes over.
    if (!below) {
        below = graph_page_list;
        while (below->next) below = below->next;
    }
    // Set here because graph_make_current is skipped during a bulk close, and the loop in
    // graph_close_all runs on graph_current.
    graph_current = below;
    if (!graph_closing_all) graph_make_current(below, 9);
}

void graph_close_all(int ask) {
    if (graph_closing_all && !graph_mem_check) {
        // Shutdown: every arena goes at once; nothing may reach the graphs afterwards.
        mem_free_all_arenas();
        graph_page_list = graph_minimised_list = graph_current = nullptr;
        cstyle_pending_curve = nullptr;
        cstyle_pending_block = nullptr;
        return;
    }
    // With this switch on, deleting the last graph would add another and the loop below would not
    // end.
    graph_auto_new = 0;
    graph_closing_all = 1;
    while (graph_current) graph_delete(ask);
    graph_closing_all = 0;
    graph_auto_new = 1;
}

void graph_sync_menus() {
    if (!graph_current) return;
    graph_grid_flag = graph_current->grid_on;
    graph_3d_mode = graph_current->kind >= GRAPH_SURFACE;
    app_check_menu_item(graph_3d_mode, 305);
}

static bool rect_overlaps(const RECT& a, const RECT& b) {
    // The comparisons include equality, so rectangles that only share an edge count as
    // overlapping.
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

static bool rect_inside(const RECT& r, const RECT& f) {
    return r.left >= f.left && r.right <= f.right && r.top >= f.top && r.bottom <= f.bottom;
}

// Cuts r around the first frame that meets it and passes each piece on to the remaining graphs.
// With r 0,0,100,100 and a frame 20,20,60,60, grown to 19,19,61,61, the left and right pieces keep
// the full height (0 to 19 and 61 to 100 across), and the upper and lower ones fill the middle
// from 19 to 61. A piece may have zero width or height.
void graph_background_strips(RECT r, const GraphRecord* g, std::vector<RECT>* out) {
    for (; g; g = g->next) {
        if (g->frame_vp <= 0 || !obj_exists(g->frame_vp)) continue;
        const int32_t* box = obj_lookup(g->frame_vp)->box;
        RECT f{box[0], box[1], box[2], box[3]};
        if (rect_inside(r, f)) return;
        if (!rect_overlaps(r, f)) continue;
        f.left -= 1;
        f.top -= 1;
        f.right += 1;
        f.bottom += 1;
        const GraphRecord* rest = g->next;
        if (f.left >= r.left) graph_background_strips({r.left, r.top, f.left, r.bottom}, rest, out);
        if (r.right >= f.right) graph_background_strips({f.right, r.top, r.right, r.bottom}, rest, out);
        const LONG l = std::max(r.left, f.left), rt = std::min(f.right, r.right);
        if (f.top >= r.top) graph_background_strips({l, r.top, rt, f.top}, rest, out);
        if (r.bottom >= f.bottom) graph_background_strips({l, f.bottom, rt, r.bottom}, rest, out);
        return;
    }
    out->push_back(r);
}

void graph_paint_background() {
    RECT page;
    page_area_rect(&page);
    std::vector<RECT> strips;
    graph_background_strips(page, graph_page_list, &strips);
    for (const RECT& s : strips) page_fill_rect(&s, 0);
}

void graph_reset() {
    graph_closing_all = 1;
    graph_auto_new = 0;
    while (GraphRecord* g = graph_page_list) {
        graph_list_unlink(g, &graph_page_list);
        graph_free_record(g);
    }
    while (GraphRecord* g = graph_minimised_list) {
        graph_list_unlink(g, &graph_minimised_list);
        graph_free_record(g);
    }
    // Puts the switches back to their defaults too, so the two set at the start of this function
    // do not stay changed.
    graph_state = GraphListState{};
}
