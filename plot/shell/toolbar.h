// Tool bar, status line, hints and cursors (only what other components call so far).
#pragma once

#include <cstdint>

// Shows a text (or the curve's description when text is null) on the status line.
void tb_status_draw(const char* text, int32_t curve_id, int keep);
