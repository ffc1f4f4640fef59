// Axis drawing and tic labels (only what other components call so far).
#pragma once

// Draws axis d of the current axes record.
void axis_draw(int d);
