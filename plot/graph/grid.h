// Grid lines (only what other components use so far).
#pragma once

extern int grid_line_setting;
extern bool grid_print_pref;
void grid_set_pen_pattern(int argument);
// Selects the dash pattern of a grid line at a labelled or unlabelled tic of axis d.
void axis_set_grid_pen(int labelled, int d);
// The grid command (353): toggles the grid of the current graph, or sets it ("on"/"off")
// in a command file.
void axis_apply_grid();
// The grid density command (358) for the axis it asks: f full, h half, m manual tics only,
// n none.
void axis_prompt_grid_density();
