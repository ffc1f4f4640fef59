// Screen redraw of graphs: when a graph is drawn afresh from its data and in which order its
// parts are drawn, the two-pass drawing of thick curves with marks, the partial redraws by
// replay (erasing replays an object in the background colour 21), the redraw after a file
// read and the list of graphs redrawn because their axes are linked.
#pragma once
#include <cstdint>

struct CurveRecord;
struct GraphRecord;

// Deferred operation: 1 flush pending notes, 2 recompute line positions, 4 place titles and
// frame; the next redraw_graph performs only that and clears it.
extern uint8_t& redraw_deferred_op;
extern uint8_t& redraw_curves_enabled;   // while 0 the curve drawing does nothing
extern uint8_t& redraw_legend_live;      // while 0 drawing curves does not refresh the legend
extern int32_t& redraw_axis_in_progress; // the axis argument of the running redraw_graph
extern int& redraw_busy_depth;
extern uint8_t& redraw_list_drawing;     // set while redraw_draw_curves runs
// Remote-load mode: 1 while a remote command loads data (only curves are drawn).
extern uint8_t& redraw_remote_load;
// While 0..2, partial replays of curves take only those on the graph's selected axes of that
// dimension; -1 none.
extern int& redraw_replay_filter;
// The status text shown at the end of the running redraw (null none).
extern const char*& redraw_pending_status;
extern const char* const redraw_log_linear_text;  // string 763

// Linked-redraw list: up to 38 graphs with an axis code and flags.
constexpr int REDRAW_LINKED_MAX = 38;
struct RedrawLinked {
    GraphRecord* graph;
    uint8_t axis;
    uint8_t flags;
};
extern RedrawLinked (&redraw_linked)[REDRAW_LINKED_MAX];
extern int& redraw_linked_count;
extern bool& redraw_linked_open;
// Flags bit 2: a full redraw; any other flags: the axis is rescaled.
constexpr int REDRAW_FULL = 4;

// What redraw_widen_pen saves for the thick-line pass.
struct RedrawPenSave {
    float gap_factor;
    uint8_t gap_marks;
    bool bucket_mode;
    bool hidden;  // the object was visible and is hidden while drawing
    int weight;
};

void redraw_graph(int axis);
void redraw_draw_curves();
void redraw_draw_curve(CurveRecord* curve);
void redraw_draw_curve_chain(CurveRecord* curve, int all);
void redraw_widen_pen(CurveRecord* curve, RedrawPenSave* saved, int marks, int on);
void redraw_add_pen_width(int n);
void redraw_axis_objects(int axis, int normal);
void redraw_notes(int show);
void redraw_legend(int show);
void redraw_replay_curves(int colour);
void redraw_replay_curve(int32_t id, int colour);
void redraw_overlays(int show);
void redraw_curve_changed(CurveRecord* curve);
void redraw_curves_all();
void redraw_axis_rescaled(int axis);
void redraw_plot_area();
void redraw_graph_bounds(GraphRecord* graph, int32_t rect[4]);
void redraw_all_graphs(int flags);
void redraw_after_read();
// Whether the graph shows what a full redraw would draw now: redraw_after_read drew it last and
// nothing was drawn, read (redraw_forget_fresh) or moved since.
bool redraw_graph_is_fresh(const GraphRecord* graph);
void redraw_forget_fresh();
void redraw_linked_graphs(GraphRecord* graph, int axis, int flags);
void redraw_queue_graph(GraphRecord* graph, int axis, int flags);
void redraw_linked_axes(int axis);
// Graphs whose redraw was asked for while a file was read, in the order asked.
int redraw_read_queue_size();

// Puts the redraw state back to its start values (tests).
void redraw_reset();

