// Undo stack (only what other components call so far).
#pragma once
#include <cstdint>

// Pushes a record of the current graph's axis ranges; returns 1 when one was pushed.
int undo_push_ranges();
// Drops the newest record.
void undo_drop_newest();
// Pushes a record of an edit; with n > 0, value points to n bytes to copy. 1 when pushed.
int undo_push(int type, int32_t frame, int32_t object, const int32_t* words, const uint8_t* bytes,
              intptr_t value, int n, int force);
extern uint8_t undo_user_edit;  // set around the user's edits that are to be recorded
