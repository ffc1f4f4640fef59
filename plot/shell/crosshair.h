// Crosshair (only what other components call so far).
#pragma once
// Whether the crosshair is on and the mouse lies in one of its read-out boxes.
bool xhair_readout_at_mouse();
// The popup menu of the read-out boxes.
void xhair_popup();
// Lays the read-out boxes out again for the current graph.
void xhair_layout();
