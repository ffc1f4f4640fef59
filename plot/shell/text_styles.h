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
