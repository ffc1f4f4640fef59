// Screen redraw of graphs (only what other components call so far).
#pragma once

struct GraphRecord;

// Full redraw of the current graph, autoranging axis 0, 1, 2 or 3 (all).
void redraw_graph(int axis_code);
// Draws every curve of the current graph afresh.
void redraw_draw_curves();
// Replays the line, tics, labels and grid objects of axis 0, 1 or 2 (3 all) of every axes
// record of the current graph.
void redraw_axis_objects(int axis, int normal);
// Re-autoranges and redraws every graph whose axes are linked to this graph's, for an axis code.
void redraw_linked_graphs(GraphRecord* graph, int axis, int flags);
