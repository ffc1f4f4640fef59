// Tool bar, status line, hints and cursors (only what other components call so far).
#pragma once

#include <cstdint>

// Shows a text (or the curve's description when text is null) on the status line.
void tb_status_draw(const char* text, int32_t curve_id, int keep);
int tb_draw_buttons(int first, int last, int pressed, int flags);
void tb_draw_bevel(const int32_t r[4], int pressed);
int tb_status_height();  // height of the shown status strip, 0 when hidden
// Unless keep is set, output goes back to the screen; returns the current text height.
int app_reset_screen_output(int keep);
// Shows a text on the status line.
void app_status_text(const char* text);
