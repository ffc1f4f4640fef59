// Viewport tree: handles of the drawing objects that graphs and curves own.
// (Declarations only until the viewport component is merged.)
#pragma once
#include "plot/platform/win_types.h"

int fwe_current();
int fwe_create_px(const RECT* rect, int kind);
void fwe_select(int handle);
void obj_delete(int handle);
int obj_exists(int handle);
void obj_bring_to_front(int handle);
// World window (x1, y1, x2, y2) of a viewport as floats.
void fwe_world_of_f(int handle, float out[4]);
void fwe_device_rect(int handle, RECT* out);
void fwe_set_world_f(float x1, float y1, float x2, float y2);
void fwe_set_world_of_f(int handle, float x1, float y1, float x2, float y2);
void fwe_set_dash(uint16_t mask);
