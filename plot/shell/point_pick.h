// Point picking and digitizing (only what other components call so far).
#pragma once
// The left-click handler in move-data mode.
void pick_point_click();
// Closes an open dig file.
void pick_close_dig_file();
