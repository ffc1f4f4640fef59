// Plot-area layout and frame chrome (only what other components call so far).
#pragma once

int layout_caption_height();
int layout_frame_border();
