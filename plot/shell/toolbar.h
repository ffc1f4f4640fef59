// Tool bar and status line (only what other components call so far).
#pragma once
#include <cstdint>

int tb_draw_buttons(int first, int last, int pressed, int flags);
void tb_draw_bevel(const int32_t r[4], int pressed);
int tb_status_height();  // height of the shown status strip, 0 when hidden
