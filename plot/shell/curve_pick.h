// Curve picking by Space (only what other components call so far).
#pragma once
#include <cstdint>

extern uint8_t crv_key_wait;  // curve picking by Space waits for a key
extern uint8_t crv_end_key;   // the character that ended it
// Picks curves while Space is held.
void crv_select_by_key();
