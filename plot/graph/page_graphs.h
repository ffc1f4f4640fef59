// Several graphs on a page (only what other components call so far).
#pragma once

// Recomputes the hidden parts of the page's graphs.
void layout_update_hidden();
