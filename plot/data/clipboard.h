// Clipboard text and the native clipboard format (only what other components call so far).
#pragma once
#include <cstdint>

#include "plot/platform/win_types.h"

// Puts the curve's data as text on the clipboard.
void clip_put_curve_text(int32_t id);
// Copies the clipboard's text of a format into qm.tmp; returns the number of line ends, -1 when
// the file does not open, 0 with "No text in clipboard to plot." when there is no text.
int clip_text_to_temp_file(UINT format);
