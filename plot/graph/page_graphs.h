// Several graphs on a page (only what other components call so far).
#pragma once

// Recomputes the hidden parts of the page's graphs.
void layout_update_hidden();
// The mouse command on a graph's frame: 1 another graph became current, 2 the graph was moved
// or resized, 0 nothing.
int layout_move_resize_graph();
// Draws the current graph's active (flags 1) or inactive (0) look.
void layout_activate_current(int flags);
