// Graph and axis titles (only what other components call so far).
#pragma once

struct GraphRecord;

// Re-places all titles of the current graph (and replays them with the flag).
void title_place_all(int replay);
// Hides the placeholders of the current graph's empty titles.
void title_hide_placeholders();
// Edits title k (0 x, 1 y, 2 second axis or z, 3 graph) of a graph or axes record in place.
void title_edit(GraphRecord* record, int k);
// Puts title k (0 x, 1 y, 2 second axis, 3 graph) on the clipboard as text and, in the native
// format, as the "/et" line that sets it again when pasted. False when nothing was placed.
bool title_copy_to_clipboard(const char* text, int k);
// The title popup menu.
void title_popup(int index, GraphRecord* graph);
// Sets a title as if typed (the command language, paste, undo).
void title_set_from_text(int index, const char* text, int selector);
