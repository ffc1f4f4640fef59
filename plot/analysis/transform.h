// Equation transforms and generated curves: the front end that decides what an
// equation text does with a graph (so far its run state and the tag filling).
#pragma once

#include <cstdint>

// The equation error code (0-11) of the last run and the number mode, in which
// a text is only evaluated to a number.
extern uint8_t xfm_error_code;
extern uint8_t xfm_number_mode;

// The single entry point for equation texts (lower-cased in place); returns
// the result of a plain evaluation (meaningful in number mode).
float xfm_run_equation(char* text);

// Loads the slots of every bound and used tag 1-9 from the next point at x of
// the point cursor of the same number.
void xfm_fill_tags(float x);
