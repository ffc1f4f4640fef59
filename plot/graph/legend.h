// The legend (only what other components call so far).
#pragma once

// Redraws the current graph's legend from its curves.
void legend_refresh();
