// Fixed-width number fields for the solvers' report lines: right-aligned integers and
// fixed-point reals, a value too wide for its field printed as a row of asterisks.
#pragma once

#include <string>

// An integer right-aligned in `width` columns.
std::string earth_format_int(long long value, int width);

// A real with `decimals` decimals right-aligned in `width` columns; with 0 decimals the
// decimal point is still written ("  5.").
std::string earth_format_fixed(float value, int width, int decimals);

// One free-form record of reals or integers, values separated by one blank.
std::string earth_format_free(float value);
