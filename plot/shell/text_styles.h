// Text sizes, fonts and curve attribute pickers (only what other components call so far).
#pragma once

// Text kinds whose sizes the user sets.
constexpr int STYLE_TEXT_POINT = 0;
constexpr int STYLE_TEXT_AXIS_TITLE = 1;
constexpr int STYLE_TEXT_GRAPH_TITLE = 2;
constexpr int STYLE_TEXT_NOTE = 3;
constexpr int STYLE_TEXT_LEGEND = 4;

// The text size of a kind (the base size when the kind's own is 0).
int style_text_size(int kind);
// The stored size of a kind (0: the base size is used).
float style_stored_size(int kind);
// Asks for one text size with the caption; 0 when nothing was given.
float style_ask_one_size(const char* caption, float size);
// Sets the face (null: unchanged), the five sizes and the style switches (null: unchanged).
void style_apply_text_settings(const char* face, const float sizes[5], const int* switches);
// The Attributes menu (command 306): a curve's legend, style and mark-every, mark and tic
// scaling, tic centring and bar separation.
void style_attributes_menu();

// Calls into other components.
// Save files: writes the graph-attributes section to the attribute file (null: the default).
