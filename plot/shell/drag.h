// Drag tracking (only what other components call so far).
#pragma once
#include <cstdint>

extern bool drag_mode_active;  // a drag draws its rubber band right now
void drag_rotate_point(int32_t* x, int32_t* y);
void drag_centre_on_rect(const int32_t r[4]);
void drag_rotated_rect_core(const int32_t r[4], int colour, int degrees, int centre_first,
                            int32_t bbox[4], int fill);
extern uint8_t drag_key_wait;  // the drag loop waits for a key
extern uint8_t drag_end_key;   // the key that ended it: 0 released, 1 Delete or Backspace
// Shifts a curve's data from (x1, y1) to (x2, y2) in data units; a logarithmic axis multiplies.
void crv_shift_data(int32_t id, float x1, float y1, float x2, float y2, int log_x, int log_y);
// Moves a curve's data by dragging it (drag mode 101).
void crv_shift_drag(int32_t id);
