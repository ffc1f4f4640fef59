// Page rendering and print preview (only what other components use so far).
#pragma once
#include <cstdint>

#include "plot/platform/win_types.h"

extern bool page_rendering;      // a page is being rendered to a printer or metafile
extern bool page_view_open;      // the print preview renders into an in-memory metafile
extern int page_orientation;     // 0 landscape, 1 portrait
// Leaves the page view (print preview) and returns to the graph window.
void page_view_leave();
// Fills a rectangle of the page in a logical colour.
void page_fill_rect(const RECT* rect, int logical_colour);
// The page's area in device pixels.
void page_area_rect(RECT* out);
