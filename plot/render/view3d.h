// 3-D view state and projection (only what other components call so far).
#pragma once
#include <cstdint>

// A projected point: device x and y and the depth.
struct MapPoint3 {
    int32_t x, y, z;
};

// Projects a device-like point (x, y, z) through the current 3-D view.
void view3d_project(int32_t x, int32_t y, int32_t z, MapPoint3* out);
