// Date and time values: parsing of date and time tokens into day numbers and day fractions,
// and date and time labels. (Declarations only until the date component is built.)
#pragma once

// 0 not a date or time, 1 a date (day number), 2 a time (fraction of a day).
int date_parse(const char* token, float* value);
// A label for a value in days: flags 1 the date, 2 the time, 3 both; sep the character between
// date and time (0 none: on date-and-time axes only the first label of a day shows the date);
// out holds at least 64 characters.
void date_format_label(double value, char* out, int flags, char sep);
// The printf format of the decimals of seconds while labels are drawn, or null.
extern const char* date_seconds_format;
