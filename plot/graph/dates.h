// Date and time values: parsing of date and time tokens into day numbers and day fractions.
// (Declarations only until the date component is built.)
#pragma once

// 0 not a date or time, 1 a date (day number), 2 a time (fraction of a day).
int date_parse(const char* token, float* value);
