// Polar graphs (only what other components call so far).
#pragma once

// The polar world window of the current graph (x1, y1, x2, y2).
void polar_frame_rect(float out[4]);
