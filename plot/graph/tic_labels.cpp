// Tic labels: one run of linear labels shares its digit count and, when the numbers get too
// long or too small, one power of ten; log axes label chosen decades.
// Labels are built as strings and copied into the fixed slots only when they fit.
#include "plot/graph/tic_labels.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// The label switches; tic_labels_reset assigns a fresh value.
struct TicLabelState {
    int max_label_digits = 5;
    int rich_labels = 1;
    int log_first_minor = 0;
} tic_labels_state;
}  // namespace

int& tic_max_label_digits = tic_labels_state.max_label_digits;
int& tic_rich_labels = tic_labels_state.rich_labels;
int& tic_log_first_minor = tic_labels_state.log_first_minor;

namespace {

constexpr const char* kTooLong = "lbl too long";

void store_label(TicLabelBuffer& buffer, int i, const std::string& text) {
    const std::string& s = text.size() > TIC_LABEL_MAX_CHARS ? std::string(kTooLong) : text;
    std::memcpy(buffer.label[i], s.c_str(), s.size() + 1);
}

void copy_out(const std::string& s, char* out, int out_size) {
    if (out_size <= 0) return;
    const std::size_t n = std::min(s.size(), static_cast<std::size_t>(out_size - 1));
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
}

std::string magnitude_digits(int64_t v) {
    // |v| without overflow at the most negative value (never reached: candidates stay
    // far inside the 64-bit range).
    const uint64_t m = v < 0 ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    return std::to_string(m);
}

// Strings are built by appending, never as literal + string.
std::string exponent_text(int n) {
    std::string s = tic_rich_labels ? "x10^{" : "E";
    s.append(std::to_string(n));
    if (tic_rich_labels) s.push_back('}');
    return s;
}

// A plain label: digits with the point e places from the right (e < 0) or e zeros appended.
std::string plain_label(int64_t v, int e) {
    if (v == 0) return "0";
    std::string digits = magnitude_digits(v);
    if (e < 0) {
        const std::size_t k = static_cast<std::size_t>(-e);
        if (digits.size() <= k) digits.insert(0, k - digits.size(), '0').insert(0, 1, '.').insert(0, 1, '0');
        else digits.insert(digits.size() - k, 1, '.');
    } else {
        digits.append(static_cast<std::size_t>(e), '0');
    }
    if (v < 0) digits.insert(0, 1, '-');
    return digits;
}

// An exponent-form label: first digit, point, the other digits of a D-digit mantissa.
std::string exponent_label(int64_t v, int width, bool drop_last, const std::string& exp) {
    if (v == 0) return "0";
    std::string digits = magnitude_digits(v);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    std::string s = digits;
    s.insert(1, 1, '.');
    if (drop_last) s.pop_back();
    if (s.back() == '.') s.pop_back();  // 2x10^{5}, not 2.x10^{5}
    if (v < 0) s.insert(0, 1, '-');
    s.append(exp);
    return s;
}

}  // namespace

void tic_set_max_label_digits(int digits) { tic_max_label_digits = digits < 1 ? 5 : digits; }

int tic_format_label_run(int64_t first, int64_t step, int64_t& count, int exponent, int fixed_digits,
                         int force_exponent, int extra_digits, TicLabelBuffer& buffer) {
    (void)extra_digits;
    count = std::clamp<int64_t>(count, 0, TIC_MAX_COUNT);
    const int labels = static_cast<int>(count) + 1;
    int64_t v[TIC_MAX_COUNT + 1];
    int width = 0;
    bool all_end_in_zero = true;
    for (int i = 0; i < labels; ++i) {
        v[i] = first + i * step;
        if (v[i] == 0) continue;
        width = std::max(width, static_cast<int>(magnitude_digits(v[i]).size()));
        if (v[i] % 10 != 0) all_end_in_zero = false;
    }
    const bool drop_last = all_end_in_zero && labels > 1;
    const int e = exponent;
    const int maxd = tic_max_label_digits;
    const bool exp_form = force_exponent || (fixed_digits == 0 && (maxd < e + width || e < -maxd));
    if (exp_form) {
        const std::string exp = exponent_text(e + width - 1);
        for (int i = 0; i < labels; ++i) store_label(buffer, i, exponent_label(v[i], width, drop_last, exp));
    } else {
        for (int i = 0; i < labels; ++i)
            store_label(buffer, i, plain_label(drop_last ? v[i] / 10 : v[i], drop_last ? e + 1 : e));
    }
    return all_end_in_zero ? width : -width;
}

void tic_format_value(double value, int digits, int exponent_flag, char* out, int out_size) {
    char text[64];
    std::snprintf(text, sizeof text, exponent_flag ? "%.*e" : "%.*g", std::clamp(digits, 1, 17), value);
    copy_out(text, out, out_size);
}

void tic_format_mantissa(int mantissa, int exponent, char* out, int out_size, int exponent_flag) {
    std::string s;
    if (!exponent_flag) s = plain_label(mantissa, exponent);
    else if (!tic_rich_labels) s.append(std::to_string(mantissa)).append(1, 'E').append(std::to_string(exponent));
    else {
        if (mantissa != 1) s.append(std::to_string(mantissa)).append(1, 'x');
        s.append("10^{").append(std::to_string(exponent)).append(1, '}');
    }
    copy_out(s, out, out_size);
}

int tic_log_exponent_form(int decades, int exponent, int exp_notation) {
    const int maxd = tic_max_label_digits;
    return (maxd < decades + exponent - 1) || exp_notation || (exponent < 0 && maxd - 1 < -exponent);
}

int tic_log_label_decades(int n, int* out, int capacity) {
    const int step = n > 7 ? n / 4 : (n == 6 || n == 7) ? 2 : 1;
    const int limit = (n < 2 ? 2 : n) + 1;
    int written = 0;
    for (int d = 0; d < limit && written < capacity; d += step) out[written++] = d;
    return written;
}

void tic_log_minor_slots(int n, int flags[9]) {
    for (int k = 0; k < 9; ++k) flags[k] = 0;
    flags[0] = 1;  // the decade itself
    if (n >= 18) return;
    const int step = n < 10 ? 1 : 2;
    for (int k = tic_log_first_minor; k < 9; k += step) flags[k] = 1;
}

void tic_labels_reset() {
    tic_labels_state = TicLabelState{};
}
