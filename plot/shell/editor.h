// In-place rich-text editor (only what other components call so far).
#pragma once
#include <cstdint>

extern bool ted_laying_out;  // the editor lays out its text: fills widen its background box
void ted_widen_background(const int32_t r[4]);
// Gives a text step back to the editor: its text and caret and selection (three words).
void ted_undo_step(const char* text, const int32_t state[3]);
