// Date and time values: date and time tokens parsed into day numbers and fractions of a day,
// and day numbers printed back as date and time labels.
#pragma once

// 0 not a date or time, 1 a date (day number, relative to the current graph's base day when it
// has one), 2 a time (fraction of a day). Dates are "nn?nn?nn" or "nn?nn?nnnn" with the
// configured separator and field order; times "hh:mm:ss" with optional decimals after a '.',
// whose count raises the pending curve's decimals.
int date_parse(const char* token, float* value);
// "mm/dd/yy" of a day number (relative to the current graph's base day) in the configured
// field order and separator; out holds at least 9 characters.
void date_format_date(double value, char* out);
// "hh:mm:ss" of the fraction of a day of value; elapsed adds the whole days to the hours.
void date_format_time(double value, char* out, bool elapsed);
// A label for a value in days: flags 1 the date, 2 the time, 3 both; sep the character between
// date and time (0 none: a date-and-time label shows the date only); out holds at least 64
// characters.
void date_format_label(double value, char* out, int flags, char sep);
// The printf format of the decimals of seconds while labels are drawn, or null.
extern const char* date_seconds_format;
