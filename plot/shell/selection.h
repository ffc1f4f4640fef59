// Selection and edit verbs (only what other components call so far).
#pragma once

// Enable or disable the edit verbs for the program's current state (memory, selection).
void sel_update_verbs();
