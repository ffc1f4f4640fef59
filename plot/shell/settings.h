// The settings block (only what other components use so far).
#pragma once
#include <cstdint>

// The default logical colour map (28 entries) and the device colour map chosen for printing
// (28 signed entries, negative = keep the colour).
const uint8_t* settings_colour_map_defaults();
const uint8_t* settings_device_colour_map();
