// Number helpers: swaps, ordering, absolute values, rounding, angles, decimal text, and the
// two guards that keep single-precision values away from floating-point overflow.
#pragma once
#include <cstdint>
#include "plot/platform/win_types.h"

// Set when a value overflowed the float range; the guards set it and never clear it, the
// caller clears it before a computation and tests it afterwards.
extern BYTE num_float_overflow;

int* num_swap_int(int* a, int* b);  // returns its first argument
void num_swap_int2(int* a, int* b);
void num_swap_char(char* a, char* b);
void num_swap_ptr(void** a, void** b);
void num_order_pair(int* a, int* b);                  // exchange when *b < *a
void num_sorted_pair(const int pair[2], int result[2]);
int num_iabs(int v);
double num_fabs(double v);
double num_abs_double(double v);
int num_round(double v);                              // halves away from zero
double num_angle_deg(int x1, int y1, int x2, int y2);
char* num_format_int(int v, char* buffer);            // "%d"
char* num_format_long(int32_t v, char* buffer);       // "%ld" of a 32-bit value

float num_parse_float_guarded(const char* text);
float num_clamp_float(double v);
void num_fpe_trap(int sig);  // the floating-point exception handler: sets num_float_overflow

void num_reset();  // test support: clears num_float_overflow
