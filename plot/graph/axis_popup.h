// Axis popup menus and the range prompt (only what other components call so far).
#pragma once
struct GraphRecord;
// The popup of axis d of an axes record; grid 1 when opened on the grid area.
void axis_popup(int d, GraphRecord* record, int grid);
// The Axis Setup dialog for axis d (-1 asks); 0, or the negative answer when cancelled.
int axis_setup_dialog(int d);
