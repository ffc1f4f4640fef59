// Graph and axis titles (only what other components call so far).
#pragma once

// Re-places all titles of the current graph (and replays them with the flag).
void title_place_all(int replay);
// Hides the placeholders of the current graph's empty titles.
void title_hide_placeholders();
struct GraphRecord;
// Edits a title (0 x, 1 y, 2 second or z, 3 graph title) of a graph or axes record in place.
void title_edit(GraphRecord* record, int index);
// The title popup menu.
void title_popup(int index, GraphRecord* graph);
// Sets a title as if typed (the command language, paste, undo).
void title_set_from_text(int index, const char* text, int selector);
