// User lines and arrows (only what other components call so far).
#pragma once
#include <cstdint>

// Whether the last mouse point lies within the pick tolerance of the segment.
int arrow_near_segment(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
extern int arrow_dash_extra_step;  // extra pixels per dash bit
// Whether a line being drawn is measured (its caliper follows the drag), and the read-out of
// its ends as data values (x1, y1, x2, y2).
bool arrow_measuring();
void arrow_caliper_readout(const double ends[4]);

struct GraphRecord;
// Converts both ends' data coordinates on axis d of every user line of the graph.
void arrow_convert_axis(GraphRecord* graph, int d, double (*convert)(double));

struct ArrowRecord;
// Frees a chain of user lines and arrows.
void arrow_free_chain(ArrowRecord* first);
// Shows (1) or hides (0) every user line and arrow of the current graph.
void arrow_show_all(int show);
// The object of the user line under the mouse, 0 none.
int32_t arrow_hit_test();
// Selects and drags the line under the mouse; 1 when there was one.
int arrow_pick();
// Starts a rubber-band line at the mouse position (pencil mode).
void arrow_draw_new();
// The selected line's popup menu, or the action of one key.
void arrow_popup(int key);
// The line properties dialog of a line object.
void arrow_props_open(int32_t object);
