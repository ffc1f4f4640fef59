// Number helpers and the two guards that keep single-precision values away from overflow.
#include "plot/kernel/numbers.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

BYTE num_float_overflow = 0;

int* num_swap_int(int* a, int* b) {
    int t = *a;
    *a = *b;
    *b = t;
    return a;
}

void num_swap_int2(int* a, int* b) { num_swap_int(a, b); }

void num_swap_char(char* a, char* b) {
    char t = *a;
    *a = *b;
    *b = t;
}

void num_swap_ptr(void** a, void** b) {
    void* t = *a;
    *a = *b;
    *b = t;
}

void num_order_pair(int* a, int* b) {
    if (*b < *a) num_swap_int(a, b);
}

void num_sorted_pair(const int pair[2], int result[2]) {
    int lo = pair[0], hi = pair[1];
    if (hi < lo) num_swap_int(&lo, &hi);
    result[0] = lo;
    result[1] = hi;
}

int num_iabs(int v) { return v < 0 ? -v : v; }
double num_fabs(double v) { return std::fabs(v); }
double num_abs_double(double v) { return std::fabs(v); }

int num_round(double v) {
    double r = std::round(v);  // halves away from zero
    if (!(r > -2147483648.0)) return INT32_MIN;  // also NaN
    if (r > 2147483647.0) return INT32_MAX;
    return int(r);
}

double num_angle_deg(int x1, int y1, int x2, int y2) {
    return std::atan2(double(y2) - y1, double(x2) - x1) * 57.29578;
}

char* num_format_int(int v, char* buffer) {
    snprintf(buffer, 12, "%d", v);
    return buffer;
}

char* num_format_long(int32_t v, char* buffer) {
    snprintf(buffer, 12, "%d", int(v));
    return buffer;
}

void num_fpe_trap(int /*sig*/) {
    num_float_overflow = 1;
    feclearexcept(FE_ALL_EXCEPT);
}

namespace {
// The two texts in which the data reader writes the signed infinities and the missing mark.
bool exempt_from_exponent_test(const char* text) {
    if ((text[0] == '+' || text[0] == '-') && strcmp(text + 1, "3.4028e38") == 0) return true;
    return strcmp(text, "3.4e38") == 0;
}

long exponent_after(const char* e) {  // optional sign and digits after the 'e'
    const char* p = e + 1;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = *p++ == '-';
    long v = 0;
    while (*p >= '0' && *p <= '9') {
        if (v < 100000) v = v * 10 + (*p - '0');
        ++p;
    }
    return neg ? -v : v;
}
}  // namespace

float num_parse_float_guarded(const char* text) {
    long exponent = 0;
    const char* e = strpbrk(text, "eE");
    if (e && !exempt_from_exponent_test(text)) {
        exponent = exponent_after(e);
        if (exponent > 35) num_float_overflow = 1;
    }
    if (num_float_overflow || exponent <= -35) return 0.0f;
    // The conversion counts as an overflow when the value leaves the float range.
    feclearexcept(FE_OVERFLOW);
    double d = strtod(text, nullptr);
    float f = float(d);
    if (std::isinf(f) || fetestexcept(FE_OVERFLOW)) {
        num_fpe_trap(0);
        return 0.0f;
    }
    return f;
}

float num_clamp_float(double v) {
    double m = std::fabs(v);
    if (m < 1e-35) return 0.0f;
    if (m < 1e35) return float(v);
    num_float_overflow = 1;
    return std::signbit(v) ? -1e35f : 1e35f;
}

void num_reset() { num_float_overflow = 0; }
