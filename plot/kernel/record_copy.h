// Copies and compares of graph records, for the undo and compare copies that the axis dialog
// and the autorange command keep. A copy carries the record's settings and drawing state but
// never what the record owns or where it is linked, so no copy aliases another record's memory.
#pragma once

struct GraphRecord;

// Copies src's settings into dst byte for byte. dst keeps its own viewport handles, title
// texts, file name, curves, notes, lines, manual tic lists, alternate axes record and list
// links (owner, prev, next): a zero-filled copy owns nothing, and copying a copy back over a
// live record leaves what the live record owns now in place.
void mem_copy_graph_record(const GraphRecord* src, GraphRecord* dst);

// Differences between two records: bit 0 (1) when any byte that a copy carries differs; bit 1
// (2) when the current x or y range (range slots 0-3), the linear/log flag of x or y or the
// reverse flag of x or y differs.
int mem_compare_graph_record(const GraphRecord* a, const GraphRecord* b);
