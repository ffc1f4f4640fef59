// Axis popup menus and the range prompt (only what other components call so far).
#pragma once
struct GraphRecord;
// The popup of axis d of an axes record; grid 1 when opened on the grid area.
void axis_popup(int d, GraphRecord* record, int grid);
// The Axis Setup dialog for axis d (-1 asks); 0, or the negative answer when cancelled.
int axis_setup_dialog(int d);
// The Range command (350) for axis d: asks for the two ends; 1 when a range was set or
// nothing was asked, 0 otherwise.
int axis_prompt_range(int d);
