// The legend (only what other components call so far).
#pragma once
#include <cstdint>

// Redraws the current graph's legend from its curves.
void legend_refresh();
// Moves the legend with the mouse.
void legend_drag();
// Shows or hides the legend (toggles it) and lays it out when it becomes shown.
int legend_layout_draw(int mode);
// The legend's popup menu.
void legend_popup();
// The prompt "Enter legend text:" for a curve.
void legend_edit_text(int32_t id);
// Width of the legend's sample column as the legend last laid it out.
extern int32_t legend_sample_width;
// The legend command (354): shows or hides the legend; in a command file the next two
// answers are its position.
void legend_toggle();
