// Bitmap resources (only what other components call so far).
#pragma once
#include "plot/platform/win_gdi.h"

// The bitmap resource of that name, or null; the caller deletes it.
HBITMAP res_load_bitmap(const char* name);
