// Printing and page setup (only what other components use so far).
#pragma once
#include <cstdint>

extern int32_t print_origin[2];  // the job's origin offset
extern float print_aspect;       // vertical / horizontal resolution of the printer
extern int print_line_weight;
extern bool print_dashes;
