// Printing and page setup (only what other components use so far).
#pragma once
#include <cstdint>

extern int32_t print_origin[2];  // the job's origin offset
extern float print_aspect;       // vertical / horizontal resolution of the printer
extern int print_line_weight;
extern bool print_dashes;
// Whether a job with an abort dialog is open, and its pump (dispatches every pending message,
// dialog messages to the abort dialog; answers whether printing goes on).
bool print_abort_dialog_open();
int print_abort_pump();
