// Axis popup menus and the range prompt (only what other components call so far; the
// component is not built yet and its bodies live in plot/interim.cpp).
#pragma once

// Writes a value of axis d (0 x, 1 y, 2 z) as that axis labels it; out holds at least 32 bytes.
void axis_format_value(double value, char* out, int d);
