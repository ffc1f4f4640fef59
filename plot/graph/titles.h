// Graph and axis titles (only what other components call so far).
#pragma once

struct GraphRecord;

// Re-places all titles of the current graph (and replays them with the flag).
void title_place_all(int replay);
// Hides the placeholders of the current graph's empty titles.
void title_hide_placeholders();
// Edits title k (0 x, 1 y, 2 second axis, 3 graph title) of a graph or axes record; in a
// command file the next answer becomes the title.
void title_edit(GraphRecord* record, int k);
