// Data-point marks, error bars and mark sizes (only what other components call so far).
#pragma once

// Tic length in device units for the current graph (major or minor tics).
int plot_tic_length(int major);
