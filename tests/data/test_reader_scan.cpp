// The reader's in-place reading of plain numbers against the tokenizer's reading of every token
// and against a reference conversion (the double that strtod gives, rounded to float, with the
// reader's guards): numbers, row traces and whole files of random text, across buffer borders.
#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/model_env.h"

namespace {

using Rng = std::mt19937_64;

int pick(Rng& rng, int n) { return int(rng() % uint64_t(n)); }
bool chance(Rng& rng, int percent) { return pick(rng, 100) < percent; }

std::string digits(Rng& rng, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char('0' + pick(rng, 10));
    return s;
}

// A number in one of the forms people and programs write, well formed.
std::string random_number(Rng& rng) {
    static const char* const kEdges[] = {
        "3.4e38", "-3.4e38", "+3.4e38", "3.4028e38", "-3.4028e38", "+3.4028e38", "1e35", "1e36", "-1e36", "1e-35",
        "1e-34", "9.99999999e34", "340282356779733661637539395458142568448", "3.4028235e38", "3.40282357e38", "0",
        "-0", "+0", ".5", "5.", "-.5", "+.5", "0.", "000", "1e22", "1e23", "123456789012345e-22",
        "123456789012345e-23", "1234567890123456", "9007199254740993", "0.000000000000000000000001", "1e0",
        "5.e3", "-0e5", "0.0000000000000000000000000001e20", "00000000000000000000000000001", "1E+05", "1e-05",
        "2.5e-0000000000000003", "7e99999999999999999999", "7e-99999999999999999999", "0.1", "0.3", "16777217",
        "1.00000005960464477539062", "1.0000000596046447753906250000001", "0.00000000000000000000000000000000000001"};
    switch (pick(rng, 5)) {
    case 0: return kEdges[pick(rng, int(std::size(kEdges)))];
    case 1: {  // what printf writes
        static const char* const kFormats[] = {"%g", "%.3g", "%.9g", "%.17g", "%e", "%f", "%.12f", "%.1e"};
        const double mag = std::pow(10.0, pick(rng, 60) - 30);
        const double v = (chance(rng, 50) ? -1 : 1) * mag * double(rng() % 1000000) / 1e5;
        char text[64];
        std::snprintf(text, sizeof text, kFormats[pick(rng, int(std::size(kFormats)))], v);
        return text;
    }
    case 2: {  // an integer
        return std::string(chance(rng, 20) ? "-" : "") + digits(rng, 1 + pick(rng, 12));
    }
    default: {  // digits, point, digits and exponent in any mix
        static const char* const kSigns[] = {"", "", "-", "+"};
        std::string s = kSigns[pick(rng, 4)];
        if (chance(rng, 20)) s += std::string(size_t(pick(rng, 20)), '0');
        const int before = pick(rng, 18), after = chance(rng, 60) ? pick(rng, 26) : -1;
        s += digits(rng, before);
        if (after >= 0) s += "." + digits(rng, after);
        if (before == 0 && after <= 0) s += "7";
        if (chance(rng, 35)) {
            s += chance(rng, 50) ? "e" : "E";
            s += kSigns[pick(rng, 4)];
            s += chance(rng, 10) ? digits(rng, 1 + pick(rng, 6)) : std::to_string(pick(rng, 45));
        }
        return s;
    }
    }
}

// The value a number text reads to: an exponent above 35 is the missing value and one of -35
// or below gives 0 (the reader's own marks aside), a value beyond the float range is missing,
// and every other number is the float of the correctly rounded double.
float reference(const std::string& t) {
    if (t.size() > 255) return DATA_MISSING;
    const std::string body = (t[0] == '+' || t[0] == '-') ? t.substr(1) : t;
    const bool mark = t == "3.4e38" || (body != t && body == "3.4028e38");
    const size_t e = t.find_first_of("eE");
    if (e != std::string::npos && !mark) {
        const long x = std::strtol(t.c_str() + e + 1, nullptr, 10);
        if (x > 35) return DATA_MISSING;
        if (x <= -35) return 0.0f;
    }
    errno = 0;
    const double d = std::strtod(t.c_str(), nullptr);
    if (std::fabs(d) > double(FLT_MAX)) return DATA_MISSING;
    return float(d);
}

uint32_t bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Every row of a text read with the row reader, with the reader's state after each row.
struct RowTrace {
    std::vector<uint32_t> values;
    int32_t line_no, token_len;
    uint8_t at_eol, at_eof, skip_line, row_continues, end_curve_request;
    char quote_char;
    bool operator==(const RowTrace&) const = default;
};

std::vector<RowTrace> trace_rows(const std::string& text) {
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    rd_switch_input(f);
    std::vector<float> v(RD_MAX_VALUES_LIMIT + 1);
    std::vector<RowTrace> out;
    for (int i = 0; i < 200000 && !rd_state.at_eof; ++i) {
        int n = 0;
        rd_read_row(v.data(), &n);
        RowTrace t{{}, rd_state.line_no, rd_state.token_len, rd_state.at_eol, rd_state.at_eof, rd_state.skip_line,
                   rd_state.row_continues, rd_state.end_curve_request, rd_state.quote_char};
        for (int k = 0; k < n; ++k) t.values.push_back(bits(v[size_t(k)]));
        out.push_back(std::move(t));
        rd_state.end_curve_request = 0;
    }
    rd_switch_input(nullptr);
    std::fclose(f);
    return out;
}

// What a whole read leaves: every curve's rows (as bits), column count and date and time
// columns, and the reader's message and error.
struct ReadResult {
    std::vector<std::vector<uint32_t>> curves;
    std::vector<int> shape;
    std::string message;
    int read_error, result;
    bool operator==(const ReadResult&) const = default;
};

ReadResult read_whole(const std::string& text, int value_size, bool scan, const std::function<void()>& setup) {
    model_reset();
    if (setup) setup();
    rd_buffer_scan = scan;
    ReadResult r{};
    r.result = read_text(text, value_size);
    for (const CurveRecord* c : curves()) {
        std::vector<uint32_t> values;
        for (const auto& row : rows_of(c))
            for (float v : row) values.push_back(bits(v));
        r.curves.push_back(std::move(values));
        r.shape.insert(r.shape.end(), {c->values_per_row, c->col_date, c->col_time});
    }
    r.message = rd_last_message;
    r.read_error = rd_state.read_error;
    return r;
}

// A line of random text: numbers of every form (glued signs too), blanks, tabs and commas,
// comments, missing-value marks, dates, times, words, quotes, continuations and odd bytes,
// ended by LF, CR LF or a lone CR.
std::string random_line(Rng& rng, int words) {
    static const char* const kSeparators[] = {" ", " ", " ", "  ", "\t", ",", ", ", ",,", " \t "};
    static const char* const kOthers[] = {"; comment 1 2", "//m", "//miss", "//inf+", "//INF-", "//nc", "/td",
                                          "\\", "abc", "x1", "\"7\"", "' 8'", "01/02/99", "1/2/99", "12:30:00",
                                          "1:2:3", "1-2", "1.5-2", "3e-5-4", "1,5", "1.2.3", "-", "+", ".",
                                          "%3", "0x1A", "5abc", "1e", "1e+", "+-5", "5.-3", "2.+1", "1.e5", "7.e-2-1", "\x7f", "\xe9t\xe9"};
    static const std::string kLong = "1." + std::string(260, '0') + "1";  // too long to be a number
    std::string s;
    if (chance(rng, 10)) s += kSeparators[pick(rng, int(std::size(kSeparators)))];
    for (int w = 0; w < words; ++w) {
        if (w) s += kSeparators[pick(rng, int(std::size(kSeparators)))];
        const int kind = pick(rng, 100);
        if (kind < 80) s += random_number(rng);
        else if (kind < 98) s += kOthers[pick(rng, int(std::size(kOthers)))];
        else if (kind < 99) s += kLong;
        else s += std::string(1, char(pick(rng, 32)));  // a control character (NUL too)
    }
    if (chance(rng, 10)) s += " ";
    const int end = pick(rng, 100);
    s += end < 75 ? "\n" : end < 95 ? "\r\n" : "\r";
    return s;
}

// Reader settings that change how tokens end or what they mean.
void random_settings(Rng& rng) {
    if (chance(rng, 15)) app_settings.decimal_comma = 1;
    if (chance(rng, 15)) rd_settings.ignore_text = 1;
    if (chance(rng, 10)) app_settings.semicolon_ends_line = 0;
    if (chance(rng, 10)) app_settings.read_quoted = 1;
    if (chance(rng, 15)) app_settings.date_separator = uint8_t(chance(rng, 50) ? '-' : '.');
    if (chance(rng, 10)) rd_state.values_per_row = 1 + pick(rng, 4);
    if (chance(rng, 10)) app_settings.max_columns = 1 + pick(rng, 4);
    if (chance(rng, 25)) app_settings.ignore_extra_columns = 0;
    if (chance(rng, 10)) app_settings.min_columns = 2 + pick(rng, 2);
    if (chance(rng, 10)) rd_settings.glued_width = 11 + pick(rng, 3);
    if (chance(rng, 5)) rd_state.no_sign_split = 1;  // as while a command line runs
}

class ReaderScan : public ModelTest {};

TEST_F(ReaderScan, NumbersReadAsTheReferenceConversion) {
    Rng rng(28);
    std::vector<std::string> numbers;
    for (int i = 0; i < 16000; ++i) numbers.push_back(random_number(rng));
    // Halfway between two floats, and a last digit either side: short decimals (from 2^17 up,
    // a float's half step has at most seven decimals) where one wrong rounding shows.
    for (int i = 0; i < 3000; ++i) {
        const float f = std::ldexp(1.0f + float(pick(rng, 1 << 23)) / float(1 << 23), 17 + pick(rng, 6));
        const double mid = (double(f) + double(std::nextafter(f, 1e30f))) / 2;
        char text[48];
        std::snprintf(text, sizeof text, "%.7f", mid + double(pick(rng, 3) - 1) * 1e-7);
        numbers.push_back(text);
    }
    std::string text;
    for (size_t i = 0; i < numbers.size(); ++i) text += numbers[i] + (i % 40 == 39 ? "\n" : " ");
    for (const bool scan : {true, false}) {
        model_reset();
        rd_buffer_scan = scan;
        std::vector<float> got;
        for (const RowTrace& row : trace_rows(text))
            for (uint32_t b : row.values) {
                float v;
                std::memcpy(&v, &b, sizeof v);
                got.push_back(v);
            }
        ASSERT_EQ(got.size(), numbers.size()) << "scan " << scan;
        int wrong = 0;
        for (size_t i = 0; i < got.size() && wrong < 10; ++i)
            if (bits(got[i]) != bits(reference(numbers[i]))) {
                ++wrong;
                ADD_FAILURE() << numbers[i] << " reads " << got[i] << ", want " << reference(numbers[i])
                              << " (scan " << scan << ")";
            }
    }
    rd_buffer_scan = true;
}

TEST_F(ReaderScan, NumbersAtTheEndOfTheInput) {
    // Near the end of the text the digits are read one at a time; a number may end the file.
    // Behind the end of a last short piece the buffer still holds digits of the piece before.
    std::string digits_before;
    while (digits_before.size() < (size_t(1) << 16)) digits_before += "1 1 1 1 1 1 1 1\n";
    digits_before.resize(size_t(1) << 16);
    digits_before.back() = '\n';
    Rng rng(7);
    for (int i = 0; i < 300; ++i) {
        const std::string t = random_number(rng);
        for (const char* end : {"", "\n", " ", "\r\n", "\r"}) {
            for (const bool after_digits : {false, true}) {
                if (after_digits && i % 6) continue;
                model_reset();
                const std::vector<RowTrace> rows = trace_rows((after_digits ? digits_before : "") + t + end);
                ASSERT_FALSE(rows.empty()) << t;
                const RowTrace& last = rows.back().values.empty() && rows.size() > 1 ? rows[rows.size() - 2] : rows.back();
                ASSERT_EQ(last.values.size(), 1u) << t;
                EXPECT_EQ(last.values[0], bits(reference(t))) << t << " at the end";
            }
        }
    }
}

TEST_F(ReaderScan, RowsReadAsTheTokenizerReadsThem) {
    // Texts of random lines, some longer than the input buffer so that tokens meet its borders.
    for (int seed = 0; seed < 60; ++seed) {
        Rng rng(uint64_t(seed) * 7919 + 1);
        const size_t size = seed % 4 == 0 ? 70000 + size_t(pick(rng, 130000)) : size_t(pick(rng, 3000));
        std::string text;
        if (chance(rng, 10)) text += "\xEF\xBB\xBF";
        while (text.size() < size) text += random_line(rng, 1 + pick(rng, 6));
        const uint64_t settings_seed = rng();
        std::vector<RowTrace> trace[2];
        for (const bool scan : {true, false}) {
            model_reset();
            Rng settings(settings_seed);
            random_settings(settings);
            rd_buffer_scan = scan;
            trace[scan] = trace_rows(text);
        }
        rd_buffer_scan = true;
        ASSERT_EQ(trace[1].size(), trace[0].size()) << "seed " << seed;
        for (size_t i = 0; i < trace[0].size(); ++i)
            ASSERT_TRUE(trace[1][i] == trace[0][i]) << "seed " << seed << " row " << i;
    }
}

TEST_F(ReaderScan, FilesReadAsTheTokenizerReadsThem) {
    // Whole reads into curves: column counts, dropped and cut rows, data-set ends, dates, the
    // read options, the quick read, and files of plain rows with the odd other line among them.
    for (int seed = 0; seed < 60; ++seed) {
        Rng rng(uint64_t(seed) * 104729 + 3);
        const bool plain = seed % 2 == 0;
        const size_t size = seed % 3 == 0 ? 70000 + size_t(pick(rng, 200000)) : size_t(pick(rng, 4000));
        const int cols = 1 + pick(rng, 4);
        std::string text;
        while (text.size() < size) {
            if (plain && !chance(rng, 3)) {
                std::string line;
                const int n = chance(rng, 90) ? cols : pick(rng, 6);
                for (int k = 0; k < n; ++k) line += (k ? " " : "") + random_number(rng);
                text += line + (chance(rng, 80) ? "\n" : "\r\n");
            } else {
                text += random_line(rng, 1 + pick(rng, 6));
            }
        }
        const uint64_t settings_seed = rng();
        const int value_size = chance(rng, 50) ? -1 : 0;
        const auto setup = [&] {
            Rng settings(settings_seed);
            random_settings(settings);
            rd_state.values_per_row = 0;
            rd_settings.values_per_row = chance(settings, 10) ? 1 + pick(settings, 3) : 0;
            if (chance(settings, 15)) app_settings.quick_ascii = 1;
            if (chance(settings, 10)) rd_settings.vaviduro = 1;
            if (chance(settings, 15)) rd_text_options[0] = 1 + pick(settings, 5);
            if (chance(settings, 25)) rd_text_options[1] = 20 + pick(settings, 2000);
            if (chance(settings, 10)) rd_text_options[2] = 2 + pick(settings, 2);
            if (chance(settings, 10)) rd_text_options[3] = 2 + pick(settings, 2);
        };
        ReadResult result[2];
        for (const bool scan : {true, false}) {
            result[scan] = read_whole(text, value_size, scan, setup);
        }
        rd_buffer_scan = true;
        EXPECT_EQ(result[1].result, result[0].result) << "seed " << seed;
        EXPECT_EQ(result[1].shape, result[0].shape) << "seed " << seed;
        EXPECT_EQ(result[1].message, result[0].message) << "seed " << seed;
        EXPECT_EQ(result[1].read_error, result[0].read_error) << "seed " << seed;
        ASSERT_EQ(result[1].curves.size(), result[0].curves.size()) << "seed " << seed;
        for (size_t c = 0; c < result[0].curves.size(); ++c)
            EXPECT_TRUE(result[1].curves[c] == result[0].curves[c]) << "seed " << seed << " curve " << c;
    }
}

TEST_F(ReaderScan, PlainFilesUnderEveryReadSetting) {
    // Files of plain rows (some short, long or empty, the odd comment or mark) read under each
    // setting that changes which rows are kept or how they end.
    const std::vector<std::pair<const char*, std::function<void()>>> settings = {
        {"defaults", [] {}},
        {"end at line", [] { rd_text_options[1] = 1234; }},
        {"begin at line", [] { rd_text_options[0] = 7; }},
        {"every 3rd row", [] { rd_text_options[2] = 3; }},
        {"average of 2", [] { rd_text_options[3] = 2; }},
        {"values per row", [] { rd_settings.values_per_row = 3; }},
        {"long rows dropped", [] { app_settings.ignore_extra_columns = 0; }},
        {"two values at most", [] { app_settings.max_columns = 2; }},
        {"three values at least", [] { app_settings.min_columns = 3; }},
        {"quick read", [] { app_settings.quick_ascii = 1; }},
        {"decimal comma", [] { app_settings.decimal_comma = 1; }},
        {"date separator -", [] { app_settings.date_separator = '-'; }},
        {"ignore text", [] { rd_settings.ignore_text = 1; }},
        {"Vaviduro header", [] { rd_settings.vaviduro = 1; }},
        {"glued numbers", [] { rd_settings.glued_width = 12; }},
    };
    for (int seed = 0; seed < 6; ++seed) {
        Rng rng(uint64_t(seed) + 500);
        const int cols = 1 + seed % 4;
        std::string text = seed == 5 ? "100 " + std::to_string(cols) + "\n" : "";  // a Vaviduro header
        const size_t size = seed % 2 ? 150000 : 5000;
        while (text.size() < size) {
            const int kind = pick(rng, 100);
            const int n = kind < 90 ? cols : kind < 97 ? pick(rng, 7) : -1;
            if (n < 0) {
                text += random_line(rng, 1 + pick(rng, 4));
                continue;
            }
            for (int k = 0; k < n; ++k) text += (k ? " " : "") + random_number(rng);
            text += chance(rng, 80) ? "\n" : "\r\n";
        }
        for (const auto& [name, setup] : settings) {
            ReadResult result[2];
            for (const bool scan : {true, false}) result[scan] = read_whole(text, -1, scan, setup);
            rd_buffer_scan = true;
            EXPECT_TRUE(result[1] == result[0]) << name << ", seed " << seed;
        }
    }
}

}  // namespace
