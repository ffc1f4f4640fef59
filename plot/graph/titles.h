// Graph and axis titles (only what other components call so far).
#pragma once

// Re-places all titles of the current graph (and replays them with the flag).
void title_place_all(int replay);
// Hides the placeholders of the current graph's empty titles.
void title_hide_placeholders();
