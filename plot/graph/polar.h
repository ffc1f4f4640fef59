// Polar graphs (only what other components call so far).
#pragma once

// The polar world window of the current graph (x1, y1, x2, y2).
void polar_frame_rect(float out[4]);
// Radial lines and angle labels of the current graph while axis d is drawn (only for d = 0).
void polar_draw_radials(int d);
