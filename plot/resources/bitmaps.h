// The program's bitmaps, cursors and window icon, drawn here as character pictures: the 13
// tool-bar buttons, the 14 curve tool-bar buttons, the cursors PENCIL, FUDGE and OOMC and the
// icon "aaicon".
#pragma once
#include "plot/platform/win_gdi.h"

// The bitmap resource of that name (case ignored), or null; the caller deletes it.
HBITMAP res_load_bitmap(const char* name);
// Its size without making it; false when there is no such bitmap.
bool res_bitmap_size(const char* name, int* width, int* height);
// Registers the cursors with the platform (again after a platform reset).
void res_register_cursors();
// The icon picture "aaicon": 32 x 32 pixels 0x00RRGGBB.
const uint32_t* res_icon_pixels(int* width, int* height);
// Registers the icon "aaicon" with the platform.
void res_register_icon();
