// Screen redraw of graphs (only what other components call so far).
#pragma once

// Full redraw of the current graph, autoranging axis 0, 1, 2 or 3 (all).
void redraw_graph(int axis_code);
// Draws every curve of the current graph afresh.
void redraw_draw_curves();
// Replays the line, tics, labels and grid objects of axis 0, 1 or 2 (3 all) of every axes
// record of the current graph.
void redraw_axis_objects(int axis, int normal);
