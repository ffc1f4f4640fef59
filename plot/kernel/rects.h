// Integer rectangles in device pixels (y grows downwards): containment, normalising, union.
// Containment tests include the edges.
#pragma once
#include "plot/platform/win_types.h"

int rect_contains_point(int x, int y, const RECT* r);
int rect_has_mouse(const RECT* r);  // with the main window's last mouse position
void rect_normalize(RECT* r);
void rect_union(const RECT* a, const RECT* b, RECT* result);
