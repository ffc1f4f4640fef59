// Notes (only what other components call so far).
#pragma once
#include <cstdint>

void note_draw_rotate_handles(const int32_t r[4], int colour, int angle);
