// The legend (only what other components call so far).
#pragma once

// Redraws the current graph's legend from its curves.
void legend_refresh();
// The legend command (354): shows or hides the legend; in a command file the next two
// answers are its position.
void legend_toggle();
