// Axis popup menus and the range prompt (only what other components call so far).
#pragma once

// The Range command (350) for axis d: asks for the two ends; 1 when a range was set or
// nothing was asked, 0 otherwise.
int axis_prompt_range(int d);
