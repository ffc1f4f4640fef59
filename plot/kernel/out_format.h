// The program's own printf-like formatter, which hands each directive to the C library one
// at a time; formatted lines to files (or into the data table while it is being filled); and
// reading text lines with backslash escapes.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

// Directives: '%', flags/width/precision from "0123456789.-+" and 'l', then a conversion
// letter of "dxcsefg" (upper case acts as lower). c, d, x take a 32-bit int, s a text (null
// prints nothing), e, f, g a double. Any other letter after '%' is copied alone and consumes
// no argument ("%%" gives "%", "%q" gives "q"); a '%' at the very end is copied.
void out_format(char* dst, const char* fmt, ...);
void out_vformat(char* dst, const char* fmt, va_list ap);
// The same with the destination's size: the text is cut to size - 1 bytes and terminated.
void out_format_n(char* dst, size_t size, const char* fmt, ...);
void out_vformat_n(char* dst, size_t size, const char* fmt, va_list ap);
std::string out_vformat_string(const char* fmt, va_list ap);

// Format and write to the file with "%s"; while the data reader fills the data table the
// text goes into the table instead. Returns false when the write failed.
bool out_line(FILE* file, const char* fmt, ...);

// Read one line (see the escape table in the source). The buffer holds max_len + 1 bytes;
// longer lines are read whole and cut. Empty lines are skipped unless keep_empty is set.
// A CR directly before the LF is dropped. Returns the length stored.
int sz_fgets_escaped(FILE* file, char* buffer, int escapes, int keep_empty, int max_len);

// Shared directive scanner of out_vformat and trace_printf.
struct OutFormatRules {
    const char* conversions;  // conversion letters (lower case)
    int max_string;           // cut for "%s" arguments, or -1
};
std::string out_format_with(const OutFormatRules& rules, const char* fmt, va_list ap);
