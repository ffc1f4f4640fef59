// Point picking and digitizing (only what other components call so far).
#pragma once
#include <cstdint>

// The data-point band is being dragged.
extern uint8_t pick_band_active;
// Draws (in the drag loop's XOR mode) the band of a dragged data point.
void pick_draw_band(const int32_t band[4]);
