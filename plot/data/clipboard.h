// Clipboard text and the native clipboard format (only what other components call so far).
#pragma once
#include <cstdint>

// Puts the curve's data as text on the clipboard.
void clip_put_curve_text(int32_t id);
