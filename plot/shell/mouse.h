// Mouse dispatch and clickable regions (only what other components call so far).
#pragma once
#include "plot/platform/win_types.h"

// The last mouse position that the main window recorded, in client pixels.
POINT mouse_last_point();
// Set the mouse cursor of the current mode (the low-memory cursor while memory is short).
void mouse_restore_cursor();
