// Alternate, private and mirrored axes (only what other components call so far).
#pragma once

struct GraphRecord;

// The axes record that the current graph's axes_sel[d] names: a curve's private record, the
// alternate record, else the graph.
GraphRecord* axis_record_for_dim(int d);
// The axes records of dimension d (0-3) of a graph: the graph (or its owner), its alternate
// record when that carries d, then each curve's private record for d (curves that own it);
// null-terminated, at most 18 entries. For d = 3 only the graph. Returns the count.
int axis_list_records(GraphRecord* graph, int d, GraphRecord** out);
// The end of the mirror chain of (record, d): the axis that is copied, and its dimension;
// null when the axis mirrors nothing.
GraphRecord* axis_mirror_source(GraphRecord* record, int d, int* source_d);
// Every axis of the page whose mirror chain ends at the same source as (record, d), the
// source first; at most 19. Returns the count.
int axis_list_mirrors(GraphRecord* record, int d, GraphRecord** records, int* dims);
// For x and y of the current record, copies from its mirror source; returns whether anything
// changed.
int axis_copy_all_mirrors();
// Draws the curves' private axes of the current graph for axis code 0, 1 or 3.
void axis_draw_private(int code);
// Resolves a mirror link of axis d of the record that a save file named.
void axis_resolve_saved_mirror(GraphRecord* record, int d);
// Deletes the selected alternate or private axis of dimension d.
void axis_delete(int d);
// Draws the curve-colour keys of the axes of d (3 both); returns whether keys are shown.
int axis_draw_curve_keys(int d);
