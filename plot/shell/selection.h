// Selection and edit verbs (only what other components call so far).
#pragma once

// The axis an axis command applies to: 0 x, 1 y, 2 z, 3 the graph; -1 none.
int sel_which_axis(int command);
// Check mark of an axis in the next axis prompt.
void sel_set_axis_choice(int axis, int value);
// Clears the selection.
void sel_clear();
