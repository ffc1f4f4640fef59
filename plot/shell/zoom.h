// Scroll mode and zoom (only what other components call so far).
#pragma once
// The zoom drag from a click (unzoom with Ctrl); returns 1 when it zoomed, unzoomed or was
// cancelled.
int zoom_drag(int no_graph_switch);
