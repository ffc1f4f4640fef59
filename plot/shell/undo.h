// Undo stack (only what other components call so far).
#pragma once

// Pushes a record of the current graph's axis ranges; returns 1 when one was pushed.
int undo_push_ranges();
// Drops the newest record.
void undo_drop_newest();
