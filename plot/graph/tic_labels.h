// Tic labels: the labels of a linear axis formatted together (one digit count, one common
// power of ten), decade labels of log axes, and which decades and multiples get tics.
#pragma once

#include <cstdint>

// Labels of one tic pass: at most 34 labels (count limited to 33) of 21 bytes.
constexpr int TIC_LABEL_SLOTS = 35;
constexpr int TIC_LABEL_SIZE = 21;
constexpr int TIC_MAX_COUNT = 33;
// Longest label; a longer one is replaced by "lbl too long".
constexpr int TIC_LABEL_MAX_CHARS = 19;

struct TicLabelBuffer {
    char label[TIC_LABEL_SLOTS][TIC_LABEL_SIZE];
};

// Largest number of digits a label may have before the common exponent is used; the
// command-language keyword "ls" sets it (values below 1 give 5).
extern int& tic_max_label_digits;
// 1 when labels may use rich text ("x10^{n}"), 0 for "E" and the exponent.
extern int& tic_rich_labels;
// First log minor tic: 0 odd multiples (default, "logtic_odd"), 1 even ("logtic_even").
extern int& tic_log_first_minor;

// Sets the max label digits as the "ls" keyword does.
void tic_set_max_label_digits(int digits);

// Formats labels first + i x step (tic units, times 10^exponent) for i = 0 .. count into the
// buffer; count is limited to 33 and written back. fixed_digits other than 0 keeps the
// automatic exponent form off; force_exponent always uses it; extra_digits is reserved (no
// caller passes anything but 0). Returns the digit count D, negated when not every non-zero
// label ended in '0'.
int tic_format_label_run(int64_t first, int64_t step, int64_t& count, int exponent, int fixed_digits,
                         int force_exponent, int extra_digits, TicLabelBuffer& buffer);

// One value with n significant digits ("%.*g"); with the exponent flag in exponent form.
void tic_format_value(double value, int digits, int exponent_flag, char* out, int out_size);

// A decade label: "10^{n}" for a mantissa of 1, else the mantissa and "x10^{n}"; without rich
// text the mantissa, "E" and n; with the exponent flag 0 the plain digits of the value.
void tic_format_mantissa(int mantissa, int exponent, char* out, int out_size, int exponent_flag);

// Whether the decade labels of a log axis are written in exponent form.
int tic_log_exponent_form(int decades, int exponent, int exp_notation);

// Decades (counted from the low decade) that get a label for a labelled-decade value n;
// returns how many were written (at most capacity).
int tic_log_label_decades(int n, int* out, int capacity);

// Which multiples 1 .. 9 of a decade get a tic (flags[k - 1] for the multiple k).
void tic_log_minor_slots(int n, int flags[9]);

// Restores the defaults (tests).
void tic_labels_reset();
