// Curve model: pending curves, finishing a curve into the current graph, style choice and style
// tables, the global style defaults with their Style-menu toggles, and restyling.
#include "plot/render/curve_style.h"
#include "plot/shell/undo.h"

#include <algorithm>
#include <cstring>

#include "plot/data/coldef.h"
#include "plot/data/reader.h"
#include "plot/graph/autorange.h"
#include "plot/graph/graph.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/viewport.h"
#include "plot/shell/main_loop.h"
#include "plot/shell/settings.h"
#include "plot/shell/prompts.h"
#include "plot/render/extents.h"
#include "plot/data/add_curves.h"
#include "plot/render/contour.h"
#include "plot/render/redraw.h"
#include "plot/shell/curve_menu.h"
#include "plot/shell/graph_window.h"
#include "plot/shell/main_loop.h"

namespace {
// What the curve model keeps between calls; cstyle_reset assigns a fresh value.
struct CurveStyleState {
    CurveRecord* pending_curve = nullptr;
    DataBlock* pending_block = nullptr;
    uint8_t default_marks = 1, default_connect = 1, default_dash = 1;
    uint8_t default_bars = 0, default_x_errors = 0, default_y_errors = 0;
    uint8_t cycling = 0;
    int32_t first_new_id = 0;
    long graph_passes = 0;
    int toggle_command = 0;  // the Style-menu command whose check mark a toggle sets
} state;
}  // namespace

CurveRecord*& cstyle_pending_curve = state.pending_curve;
DataBlock*& cstyle_pending_block = state.pending_block;
uint8_t& cstyle_default_marks = state.default_marks;
uint8_t& cstyle_default_connect = state.default_connect;
uint8_t& cstyle_default_dash = state.default_dash;
uint8_t& cstyle_default_bars = state.default_bars;
uint8_t& cstyle_default_x_errors = state.default_x_errors;
uint8_t& cstyle_default_y_errors = state.default_y_errors;
uint8_t& cstyle_cycling = state.cycling;
int32_t& cstyle_first_new_id = state.first_new_id;
long& cstyle_graph_passes = state.graph_passes;

void cstyle_reset() {
    cstyle_drop_pending();
    state = CurveStyleState{};
}

namespace {
constexpr uint8_t kStyleColour[15] = {1, 12, 15, 10, 11, 13, 7, 4, 6, 8, 9, 2, 5, 3, 7};
constexpr uint16_t kStyleDash[14] = {0xcfcf, 0x3333, 0xf99f, 0x333f, 0x0333, 0x3fff, 0x033f,
                                     0x3333, 0xf99f, 0xcfcf, 0x333f, 0x0333, 0x3fff, 0x033f};
constexpr int kStyleCustom = 14;
constexpr int kCurveDataPool = 3;

// While a file is read, the graph-wide figures that finishing a curve brings up to date (the
// axes' data extents and the colour range) wait for the next command or the end of the file,
// and the graph's style counts and contour-map flag follow the curves as they are linked: a
// file of many data sets is read in time proportional to its size.
struct ReadBatch {
    GraphRecord* waiting = nullptr;  // the graph whose figures wait, or null
    int dims = 0;                    // its axes whose extents wait
    GraphRecord* counted = nullptr;  // the graph that the counts are of, or null
    int count[15] = {};
    bool holds_map = false;
};
ReadBatch read_batch;

bool is_map(const CurveRecord* c) { return c->kind == GRAPH_CONTOUR || c->kind == GRAPH_SURFACE; }

// The graph's data extents of the first dims axes and its colour range (graph_current is g).
void update_graph_figures(GraphRecord* g, int dims) {
    ++cstyle_graph_passes;
    for (int d = 0; d < dims; ++d)
        axis_data_extent(d, 0, g->auto_end[axis_low_slot(d)], g->auto_end[axis_high_slot(d)], 0);
    extent_graph_z_range();
}

void flush_waiting_figures() {
    GraphRecord* g = read_batch.waiting;
    if (!g) return;
    read_batch.waiting = nullptr;
    GraphRecord* current = graph_current;
    graph_current = g;
    update_graph_figures(g, read_batch.dims);
    graph_current = current;
    read_batch.dims = 0;
}

// Style counts and whether a contour map or surface is among the graph's curves.
void count_styles(const GraphRecord* g, int count[15], bool* holds_map) {
    ++cstyle_graph_passes;
    std::memset(count, 0, 15 * sizeof(int));
    *holds_map = false;
    for (const CurveRecord* c = g ? g->curves : nullptr; c; c = c->next) {
        if (c->style < 15) ++count[c->style];
        if (is_map(c)) *holds_map = true;
    }
}

// The counts of the graph, kept between the curves of a read.
const int* graph_style_counts(GraphRecord* g, bool* holds_map) {
    if (read_batch.counted != g) {
        count_styles(g, read_batch.count, &read_batch.holds_map);
        read_batch.counted = rd_state.depth > 0 ? g : nullptr;
    }
    *holds_map = read_batch.holds_map;
    return read_batch.count;
}

int choose_style(const int graph_count[15], const CurveRecord* curve) {
    int count[15];
    std::memcpy(count, graph_count, sizeof count);
    for (const ColumnStyleNode* n = curve->column_styles; n; n = n->next)
        if (n->key >= -1 && n->style >= 0 && n->style < 15) ++count[n->style];
    const int first = curve->col_colour >= 0 ? 2 : 0;
    int best = first;
    for (int s = first + 1; s < 14; ++s)
        if (count[s] < count[best]) best = s;
    return best;
}
}  // namespace

void cstyle_read_batch_end() {
    flush_waiting_figures();
    read_batch = ReadBatch{};
}

CurveRecord* cstyle_alloc_curve() {
    auto* c = static_cast<CurveRecord*>(mem_pool_alloc(1, int(sizeof(CurveRecord))));
    if (c) std::memset(c, 0, sizeof *c);
    return c;
}

DataBlock* cstyle_alloc_block(int rows, int values_per_row) {
    auto* b = static_cast<DataBlock*>(mem_pool_alloc(1, int(sizeof(DataBlock))));
    if (!b) return nullptr;
    std::memset(b, 0, sizeof *b);
    if (rows > 0 && values_per_row > 0) {
        mem_pool_number = kCurveDataPool;
        b->data = static_cast<float*>(mem_pool_alloc(rows * values_per_row, int(sizeof(float))));
        mem_pool_number = 0;
        if (!b->data) {
            mem_pool_free(b);
            return nullptr;
        }
    }
    return b;
}

void cstyle_free_chain(DataBlock* b) {
    undo_forget_chain(b);  // a record naming this chain would find a reused address later
    while (b) {
        DataBlock* next = b->next;
        if (b->data) mem_pool_free(b->data);
        mem_pool_free(b);
        b = next;
    }
}

void cstyle_free_curve_contents(CurveRecord* c) {
    mem_free(c->source);
    mem_free(c->legend);
    mem_free(c->column_def);
    c->source = c->legend = c->column_def = nullptr;
    coldef_free_style_nodes(c->column_styles);
    c->column_styles = nullptr;
    coldef_free_column_names(c);
    contour_free_pieces(c->contour_pieces);
    c->contour_pieces = nullptr;
    if (GraphRecord* axes = c->private_axes) {
        for (auto*& t : axes->titles) {
            mem_free(t);
            t = nullptr;
        }
        mem_free(axes);
        c->private_axes = nullptr;
    }
    if (!graph_chain_in_use(c->blocks, c)) cstyle_free_chain(c->blocks);
    c->blocks = nullptr;
}

void cstyle_drop_pending() {
    CurveRecord* p = cstyle_pending_curve;
    cstyle_pending_curve = nullptr;
    cstyle_pending_block = nullptr;
    if (!p) return;
    cstyle_free_curve_contents(p);
    mem_pool_free(p);
}

int cstyle_new_curve_record() {
    if (cstyle_pending_curve) return 1;
    CurveRecord* c = cstyle_alloc_curve();
    if (!c) return 0;
    DataBlock* b = cstyle_alloc_block(0, 0);
    if (!b) {
        mem_pool_free(c);
        return 0;
    }
    c->style = 255;
    c->connect = 2;
    c->date_base = -1;
    c->col_x = c->col_y = c->col_z = c->col_err1 = c->col_err2 = -1;
    c->col_colour = c->col_date = c->col_time = -1;
    c->axes[0] = c->axes[1] = -1;
    c->blocks = b;
    cstyle_pending_curve = c;
    cstyle_pending_block = b;
    return 1;
}

int cstyle_choose_style(const GraphRecord* g, const CurveRecord* curve) {
    int count[15];
    bool holds_map;
    count_styles(g, count, &holds_map);
    return choose_style(count, curve);
}

// Links the new curve into the graph's list: contour maps and surfaces lie behind the x-y and
// XYZ curves, and by default the newest curve comes first.
static void cstyle_link_curve(GraphRecord* g, CurveRecord* c, bool holds_map) {
    bool brought = false;
    if (c->kind == GRAPH_CONTOUR || c->kind == GRAPH_SURFACE) {
        for (CurveRecord* o = g->curves; o; o = o->next)
            if (o->kind == GRAPH_XY || o->kind == GRAPH_XYZ) {
                // A curve read in a command file has no drawing yet: only its place in the list counts.
                if (obj_exists(o->id)) obj_bring_to_front(o->id);
                brought = true;
            }
    }
    const bool xy = c->kind == GRAPH_XY || c->kind == GRAPH_XYZ;
    if ((xy && holds_map) || (app_settings.reverse_curve_numbering && !brought)) {
        c->next = nullptr;
        CurveRecord** p = &g->curves;
        while (*p) p = &(*p)->next;
        *p = c;
    } else {
        c->next = g->curves;
        g->curves = c;
    }
}

int cstyle_finish_curve() {
    if (graph_current && graph_current->owner) graph_current = graph_current->owner;
    GraphRecord* g = graph_current;
    CurveRecord* c = cstyle_pending_curve;
    if (!c || !g) return 0;
    if (c->values_per_row <= 0) {
        mem_free(c->source);
        c->source = nullptr;  // the record stays pending; a later finish must not free it again
        return 0;
    }
    bool holds_map = false;
    const int* counts = graph_style_counts(g, &holds_map);
    if (c->style == 255) c->style = uint8_t(choose_style(counts, c));
    for (int d = 0; d < 3; ++d)
        if (c->axes[d] == -1) c->axes[d] = g->axes_sel[d];
    int32_t plot[4] = {0, 0, 0, 0};
    const int saved_vp = fwe_current();
    if (g->plot_vp > 0 && obj_exists(g->plot_vp)) {
        std::memcpy(plot, obj_lookup(g->plot_vp)->box, sizeof plot);
        fwe_select(g->plot_vp);
    }
    const int32_t id = fwe_try_create_px(plot, FWE_KIND_CHILD);
    if (saved_vp >= 0 && obj_exists(saved_vp)) fwe_select(saved_vp);
    if (id < 0) return 0;  // out of memory: the record stays pending for the caller to drop
    c->id = id;
    if (!cstyle_first_new_id) cstyle_first_new_id = c->id;
    cstyle_link_curve(g, c, holds_map);
    if (read_batch.counted == g) {
        if (c->style < 15) ++read_batch.count[c->style];
        if (is_map(c)) read_batch.holds_map = true;
    }
    if (c->line_weight == 0) c->line_weight = int8_t(app_settings.default_line_weight - 1);
    if (c->connect == 2) cstyle_apply_defaults(c);
    const bool grid = c->column_def && std::strcmp(c->column_def, "z") == 0;
    cstyle_pending_curve = nullptr;
    cstyle_pending_block = nullptr;
    graph_sync_menus();
    if (rd_state.depth > 0) {
        if (read_batch.waiting != g) flush_waiting_figures();
        read_batch.waiting = g;
        read_batch.dims = std::max(read_batch.dims, grid ? 3 : 2);
    } else {
        update_graph_figures(g, grid ? 3 : 2);
    }
    return c->id;
}

void cstyle_add_curve_command() {
    if (mem_shortage != 0) return;
    if (cstyle_new_curve_record()) addc_from_file_or_equation();
}

void cstyle_apply_defaults(CurveRecord* c) {
    if (cstyle_cycling) return;
    c->marks = cstyle_default_marks;
    c->connect = cstyle_default_connect;
    c->dashed = cstyle_default_dash;
    c->bars = cstyle_default_bars;
    c->x_error_bars = cstyle_default_x_errors;
    c->y_error_bars = cstyle_default_y_errors;
    const bool grid = c->column_def && std::strcmp(c->column_def, "z") == 0;
    const bool spread = !((c->dashed && c->connect && !grid) || c->col_colour >= 0);
    if (c->id > 0 && obj_exists(c->id)) fwe_reset_buckets(c->id, spread ? 1 : 0);
}

void cstyle_restyle(CurveRecord* c, int all) {
    GraphRecord* g = graph_current;
    if (!g || !c) return;
    g->modified = 1;
    if (all) {
        for (; c; c = c->next) cstyle_apply_defaults(c);
        redraw_graph(3);
        return;
    }
    cstyle_apply_defaults(c);
    redraw_graph(3);
}

void cstyle_restyle_curve(int id) {
    if (!graph_current) return;
    for (CurveRecord* c = graph_current->curves; c; c = c->next)
        if (c->id == id) return cstyle_restyle(c, 0);
}

void cstyle_restyle_all() {
    if (graph_current) cstyle_restyle(graph_current->curves, 1);
}

int cstyle_colour(const CurveRecord* c) {
    int i = c->style == kStyleCustom ? c->custom_colour : c->style;
    if (i < 0 || i > 14) i = 0;
    return kStyleColour[i];
}

uint16_t cstyle_dash_mask(const CurveRecord* c) {
    int i = c->style == kStyleCustom ? c->custom_dash : c->style;
    // The dash table has 14 entries while the colour table has 15: out-of-range indexes wrap.
    if (i < 0 || i > 13) i %= 14;
    return kStyleDash[i];
}

int cstyle_mark_type(const CurveRecord* c) {
    return c->style == kStyleCustom ? c->custom_mark : c->style;
}

void cstyle_select_dash(const CurveRecord* c) {
    fwe_set_dash(c->dashed ? cstyle_dash_mask(c) : 0xffff);
}

static int& cstyle_toggle_command = state.toggle_command;

void cstyle_toggle_flag(uint8_t* flag) {
    rd_read_on_off(flag);
    if (cstyle_toggle_command) app_check_menu_item(*flag, cstyle_toggle_command);
}

static void cstyle_toggle(int command, uint8_t* flag) {
    cstyle_toggle_command = command;
    cstyle_toggle_flag(flag);
    cstyle_toggle_command = 0;
}

void cstyle_toggle_marks() { cstyle_toggle(300, &cstyle_default_marks); }
void cstyle_toggle_connect() { cstyle_toggle(301, &cstyle_default_connect); }
void cstyle_toggle_dash() { cstyle_toggle(302, &cstyle_default_dash); }
void cstyle_toggle_bars() { cstyle_toggle(304, &cstyle_default_bars); }

void cstyle_toggle_error_bars() {
    // Which axis: the choices show whether each axis has error bars now.
    static const char* const axes[] = {"x|X error bars", "y|Y error bars", " |cancel", nullptr};
    const char checks[3] = {cstyle_default_x_errors ? '1' : '0', cstyle_default_y_errors ? '1' : '0', 0};
    const int axis = ask_key_choice(axes, checks);
    if (axis == 'x') rd_read_on_off(&cstyle_default_x_errors);
    if (axis == 'y') rd_read_on_off(&cstyle_default_y_errors);
    app_check_menu_item(cstyle_default_x_errors || cstyle_default_y_errors, 303);
}

void cstyle_check_style_menu() {
    app_check_menu_item(cstyle_default_marks, 300);
    app_check_menu_item(cstyle_default_connect, 301);
    app_check_menu_item(cstyle_default_bars, 304);
    app_check_menu_item(cstyle_default_dash, 302);
}

CurveStyle cstyle_get(const CurveRecord* c) {
    return CurveStyle{c->style,   c->line_weight, c->mark_char, c->custom_mark,  c->custom_dash,
                      c->custom_colour, c->mark_every, c->connect, c->marks, c->dashed,
                      c->bars,    c->x_error_bars, c->y_error_bars};
}

void cstyle_set(CurveRecord* c, const CurveStyle& s) {
    c->style = s.style;
    c->line_weight = s.line_weight;
    c->mark_char = s.mark_char;
    c->custom_mark = s.custom_mark;
    c->custom_dash = s.custom_dash;
    c->custom_colour = s.custom_colour;
    c->mark_every = s.mark_every;
    c->connect = s.connect;
    c->marks = s.marks;
    c->dashed = s.dashed;
    c->bars = s.bars;
    c->x_error_bars = s.x_error_bars;
    c->y_error_bars = s.y_error_bars;
}
