// Data-to-device transforms (only what other components call so far).
#pragma once
#include <cstdint>

void map_to_device(double x, double y, int32_t* dx, int32_t* dy);
void map_invalidate_cache();
void map_inset_scale_rect(int32_t r[4]);
