// Grid lines (only what other components use so far).
#pragma once

extern int grid_line_setting;
extern bool grid_print_pref;
void grid_set_pen_pattern(int argument);
