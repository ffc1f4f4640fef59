// Selection and edit verbs (only what other components call so far).
#pragma once

// Enable or disable the edit verbs for the program's current state (memory, selection).
void sel_update_verbs();
// The axis (0-2, or -1 when none was chosen) for an axis command, asked with the axis-choice
// prompt unless the selection names it.
int sel_which_axis(int command);
// Shows an axis choice (0 x, 1 y, 2 z) checked or not in the axis-choice prompt.
void sel_set_axis_choice(int axis, int value);
