// Alternate, private and mirrored axes (only what other components call so far).
#pragma once

struct GraphRecord;

// The axes record that the current graph's axes_sel[d] names: a curve's private record, the
// alternate record, else the graph.
GraphRecord* axis_record_for_dim(int d);
// The end of the mirror chain of (record, d): the axis that is copied, and its dimension;
// null when the axis mirrors nothing.
GraphRecord* axis_mirror_source(GraphRecord* record, int d, int* source_d);
// For x and y of the current record, copies from its mirror source; returns whether anything
// changed.
int axis_copy_all_mirrors();
// Draws the curves' private axes of the current graph for axis code 0, 1 or 3.
void axis_draw_private(int code);
