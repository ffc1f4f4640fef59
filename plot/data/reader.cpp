// Data-file reader: the tokenizer under every text the program reads, the value and row
// readers, and rd_read_file, which fills the pending curve's data blocks and splits data sets.
#include "plot/data/reader.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plot/analysis/equation.h"
#include "plot/data/binary.h"
#include "plot/data/coldef.h"
#include "plot/data/command_line.h"
#include "plot/graph/dates.h"
#include "plot/graph/graph.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/strings.h"
#include "plot/shell/prompts.h"
#include "plot/kernel/trace.h"
#include "plot/render/curve_style.h"
#include "plot/render/extents.h"
#include "plot/shell/settings.h"
#include "plot/kernel/abort_poll.h"
#include "plot/render/redraw.h"
#include "plot/shell/mouse.h"

ReaderState rd_state{};
ReaderSettings rd_settings{};

namespace {

constexpr size_t kInputBuffer = 1 << 16;
constexpr int kValueToken = 29;    // command tokens in a row are cut to this length
constexpr int kNumberToken = 255;  // a longer number is not read as a number
constexpr int kQuickWord = 63;
// Bytes read between two abort polls: a file without rows (no blocks to poll at) can be left.
constexpr size_t kPollBytes = size_t(1) << 20;
constexpr float kMissing = DATA_MISSING;

// State of the data set being read: column count, block filling, every-Nth and averaging.
struct DataSetState {
    int32_t cols = 0;         // fixed column count, 0 = not yet fixed
    int32_t fixed_width = 0;  // row width given by a Vaviduro header (rows may span lines)
    int32_t rows_left = -1;   // Vaviduro: rows until the data set ends
    int32_t rows = 0;         // rows stored
    int32_t block_cap = 0;    // rows the current block can hold
    int32_t nth_counter = 0;
    int32_t avg_count = 0;
    std::vector<double> avg;
    bool quick = false;
};

// Read format of the file being read, given to every data set of that file.
struct FileFormat {
    uint8_t value_type = 0;
    int8_t value_size = 0;
    int32_t options[5] = {1, 1, 1, 1, 0};
};

// The rest of the reader's state between calls; rd_reset assigns a fresh value.
struct ReaderFileState {
    int32_t text_options[5] = {1, 1, 1, 1, 0};
    int32_t binary_options[5] = {0, 0, 0, 0, 1};
    RdColumnStats column_stats{};
    char last_message[160] = "";
    int32_t failure_count = 0;
    DataSetState set;
    FileFormat format;
    std::vector<uint8_t> row_kinds;  // of the last row read: 0 number, 1 date, 2 time
    bool quick_shown = false;
    std::string save_file;  // the save file being read ("" none)
    std::string current_file;  // the innermost file being read ("" none)
    int save_file_depth = 0;
    RdInput* switched_input = nullptr;
    uint8_t switched_eol = 0, switched_eof = 0;
    bool buffer_scan = true;
} rd_file_state;

}  // namespace

int32_t (&rd_text_options)[5] = rd_file_state.text_options;
int32_t (&rd_binary_options)[5] = rd_file_state.binary_options;
RdColumnStats& rd_column_stats = rd_file_state.column_stats;
char (&rd_last_message)[160] = rd_file_state.last_message;
int32_t& rd_failure_count = rd_file_state.failure_count;
bool& rd_buffer_scan = rd_file_state.buffer_scan;

namespace {

DataSetState& g_set = rd_file_state.set;
FileFormat& g_format = rd_file_state.format;
std::vector<uint8_t>& g_row_kinds = rd_file_state.row_kinds;
bool& g_quick_shown = rd_file_state.quick_shown;
std::string& g_save_file = rd_file_state.save_file;
int& g_save_file_depth = rd_file_state.save_file_depth;
RdInput*& g_switched_input = rd_file_state.switched_input;
uint8_t& g_switched_eol = rd_file_state.switched_eol;
uint8_t& g_switched_eof = rd_file_state.switched_eof;

ReaderState& S = rd_state;

bool is_num_start(int c) { return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// --- buffered input ----------------------------------------------------------------------

RdInput* input_open(FILE* f) {
    auto* in = new RdInput{};
    in->file = f;
    in->buf = new unsigned char[kInputBuffer];
    in->pushed = -1;
    return in;
}

void input_close(RdInput* in) {
    if (!in) return;
    if (in->file) std::fclose(in->file);
    delete[] in->buf;
    delete in;
}

int input_fill(RdInput* in) {
    if (in->eof) return -1;
    in->bytes_since_poll += in->len;
    if (in->bytes_since_poll >= kPollBytes) {
        in->bytes_since_poll = 0;
        if (poll_user_abort()) S.stop_request = 1;
    }
    if (S.stop_request) {  // the user's abort ends the input where it is
        in->eof = true;
        in->len = in->pos = 0;
        return -1;
    }
    in->len = std::fread(in->buf, 1, kInputBuffer, in->file);
    in->pos = 0;
    if (in->len == 0) {
        in->eof = true;
        if (std::ferror(in->file)) {
            in->error = true;
            S.read_error = 1;
        }
        return -1;
    }
    return in->buf[in->pos++];
}

// A UTF-8 byte-order mark at the start of a file is not part of its text.
void skip_byte_order_mark(RdInput* in) {
    if (in->pos != 0 || in->len != 0 || input_fill(in) < 0) return;
    const unsigned char* b = in->buf;
    in->pos = (in->len >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) ? 3 : 0;
}

inline int in_getc() {
    RdInput* in = S.input;
    if (!in) return -1;
    if (in->pushed >= 0) {
        int c = in->pushed;
        in->pushed = -1;
        return c;
    }
    if (in->pos < in->len) return in->buf[in->pos++];
    return input_fill(in);
}

inline void in_ungetc(int c) {
    if (c >= 0 && S.input) S.input->pushed = c;
}

void input_rewind(RdInput* in) {
    std::fseek(in->file, 0, SEEK_SET);
    in->pos = in->len = 0;
    in->pushed = -1;
    in->eof = false;
    in->bytes_since_poll = 0;
}

// --- tokenizer ---------------------------------------------------------------------------

void set_eof() {
    S.at_eol = 1;
    S.at_eof = 1;
}

void line_done() {
    S.at_eol = 1;
    ++S.line_no;
    if (S.end_line > 1 && S.line_no >= S.end_line) S.at_eof = 1;
}

// The character that ended an unquoted token (or was met first): line ends are noted.
void terminator(int c) {
    if (c == '\n') {
        line_done();
    } else if (c == '\r') {
        int d = in_getc();
        if (d == '\n') line_done();
        else in_ungetc(d);
    } else if (c < 0) {
        set_eof();
    }
}

bool glued_stop(const char* tok, int n, int w) {
    if (n < w - 1 || n > w + 1) return false;
    int e = -1;
    for (int i = 0; i < n; ++i) {
        if (!std::strchr("0123456789.-+eE", tok[i])) return false;
        if ((tok[i] == 'e' || tok[i] == 'E') && e < 0) e = i;
    }
    return e > 5 && e + 1 < n && (tok[e + 1] == '+' || tok[e + 1] == '-');
}

int read_quoted(char* buf, int max, int quote) {
    int n = 0;
    for (;;) {
        int c = in_getc();
        if (c < 0) {
            set_eof();
            break;
        }
        if (c == quote) break;
        if (S.multiline_quotes) {
            if (c == '\r') continue;
            if (c == '\n') c = '\r';
        } else if (c == '\n' || c == '\r') {
            // Without multi-line quotes a line end closes the text, so a stray quote cannot
            // swallow the rest of the file.
            terminator(c);
            break;
        }
        if (n < max) buf[n++] = char(c);
    }
    buf[n] = 0;
    return n;
}

int read_plain(char* buf, int max, int first) {
    int n = 0, seen = 0;
    const bool to_line_end = S.mode == 1 && !is_num_start(first);
    const int w = rd_settings.glued_width;
    const bool decimal_comma = app_settings.decimal_comma != 0;
    const int date_sep = app_settings.date_separator;
    int c = first;
    char prev = 0;
    for (;;) {
        if (n < max) buf[n++] = char(c);
        ++seen;
        prev = char(c);
        // Ordinary characters straight from the buffer: the common case of every number.
        if (w == 0 && !to_line_end) {
            RdInput* in = S.input;
            if (in->pushed < 0) {
                const unsigned char* b = in->buf;
                size_t end = in->pos;
                while (end < in->len) {
                    const unsigned char d = b[end];
                    if (d <= ' ' || d == ',' || d == '+' || d == '-') break;
                    ++end;
                }
                const int run = int(end - in->pos);
                if (run > 0) {
                    const int keep = std::min(run, max - n);
                    if (keep > 0) std::memcpy(buf + n, b + in->pos, size_t(keep));
                    n += std::max(keep, 0);
                    seen += run;
                    prev = char(b[end - 1]);
                    in->pos = end;
                }
            }
        }
        if (w > 0 && n == seen && glued_stop(buf, n, w)) {
            int d = in_getc();
            if (d == ' ' || d < 32 || d == '+' || d == '-' || d == ',') {
                in_ungetc(d);
                break;
            }
            in_ungetc(d);
        }
        c = in_getc();
        if (c < 0) {
            set_eof();
            break;
        }
        if (to_line_end) {
            if (c < 32 && c != '\t') {
                terminator(c);
                break;
            }
            continue;
        }
        if (c == ' ' || c < 32) {
            terminator(c);
            break;
        }
        if (c == ',' && !decimal_comma) break;
        if ((c == '+' || c == '-') && is_digit(prev) && !S.no_sign_split && c != date_sep) {
            in_ungetc(c);
            break;
        }
    }
    buf[n] = 0;
    return n;
}

// "%n", "%mean", "%sdev", "%graphs": true when the token was replaced.
bool substitute(char* buf, int max, int n) {
    if (S.mode != 0 || buf[0] != '%' || n < 2) return false;
    char text[64];
    const char* out = nullptr;
    if (n <= 3 && is_digit(buf[1]) && (n == 2 || is_digit(buf[2]))) {
        const int k = std::atoi(buf + 1);
        if (k >= 1 && k <= 50 && S.macro_args[k]) out = S.macro_args[k];
    } else if (strcasecmp(buf + 1, "mean") == 0 || strcasecmp(buf + 1, "sdev") == 0) {
        // The named constants that the statistics tool writes.
        const int constant = buf[1] == 'm' || buf[1] == 'M' ? EQN_C_MEAN : EQN_C_SDEV;
        std::snprintf(text, sizeof text, "%g", double(eqn_constant_value[constant]));
        out = text;
    } else if (strcasecmp(buf + 1, "graphs") == 0) {
        std::snprintf(text, sizeof text, "%d", graph_count());
        out = text;
    }
    if (!out) return false;
    std::strncpy(buf, out, size_t(max));
    buf[max] = 0;
    return true;
}

int token_from_input(char* buf, int max, bool continuation) {
    buf[0] = 0;
    int c;
    do c = in_getc();
    while (c == ' ' || c == '\t' || c == ',');
    if (c < 0) {
        set_eof();
        return 0;
    }
    int n;
    bool quoted = false;
    if (c == '"' || c == '\'') {
        S.quote_char = char(c);
        quoted = true;
        n = read_quoted(buf, max, c);
    } else if (c < 32) {
        terminator(c);
        return 0;
    } else {
        n = read_plain(buf, max, c);
        if (S.mode == 0 && buf[0] == ';' && app_settings.semicolon_ends_line) {
            S.skip_line = 1;
            buf[0] = 0;
            return 0;
        }
    }
    const bool substituted = !quoted && substitute(buf, max, n);
    if (substituted) n = int(std::strlen(buf));
    if ((quoted || substituted) && max < 1200 && continuation) {
        while (!S.at_eol && !S.at_eof) {
            int d;
            do d = in_getc();
            while (d == ' ' || d == '\t');
            if (d != '+') {
                if (d == '\n' || d == '\r' || d < 0) terminator(d);
                else in_ungetc(d);
                break;
            }
            char more[1200];
            const char saved_quote = S.quote_char;
            const int m = token_from_input(more, max - n, false);
            S.quote_char = saved_quote;
            std::memcpy(buf + n, more, size_t(m));
            n += m;
            buf[n] = 0;
        }
    }
    return n;
}

// --- numbers and dates -------------------------------------------------------------------

// Powers of ten that a double holds exactly.
constexpr double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

enum class NumForm : uint8_t { none, exact, general };

struct PlainNumber {
    const char* end;  // after the number's text
    NumForm form;     // exact: value holds the float; general: the general conversion is needed
    float value;
};

// The plain forms of a number, [+-] digits [. digits] [e|E [+-] digits], read from the front
// of [p, end). At most 15 significant digits m and a scale 10^k with |k| <= 22 make the value
// one correctly rounded operation on two exact doubles, m * 10^k or m / 10^-k: the double
// that the general conversion gives, which is then rounded to float as it does. Other
// numbers of this form (more digits, a larger scale, a written exponent outside the guards
// of parse_number) are "general"; a text that does not start with a digit after its sign and
// point is "none".
// Eight characters from p, the first in the low byte.
inline uint64_t load8(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The count of digits at the front of eight characters (digit values, '0' already taken off).
inline int leading_digits(uint64_t a) {
    const uint64_t high = 0x8080808080808080ull;
    const uint64_t not_digit = (((a & ~high) + 0x7676767676767676ull) | a) & high;
    return not_digit ? std::countr_zero(not_digit) >> 3 : 8;
}

// The value of the first n (1 to 8) of eight digit values, the first one the most significant.
inline uint64_t digits_value(uint64_t a, int n) {
    a <<= 8 * (8 - n);  // zeros in front of the digits
    a = a * 10 + (a >> 8);
    const uint64_t mask = 0x000000FF000000FFull;
    return ((((a & mask) * (100 + (1000000ull << 32))) + (((a >> 16) & mask) * (1 + (10000ull << 32)))) >> 32);
}

inline PlainNumber scan_plain_number_bytes(const char* p, const char* end);

// Plain numbers of up to seven digits before and after the point, with 24 characters of text
// to look at, take no loop: digits are found and converted eight at a time. They give what the
// character loop gives (the same digits, fewer than 15 of them, and the same scale).
inline PlainNumber scan_plain_number(const char* p, const char* end) {
    if (end - p < 24) return scan_plain_number_bytes(p, end);
    const char* s = p;
    const bool neg = *p == '-';
    p += (*p == '+' || *p == '-');
    const uint64_t zeros = 0x3030303030303030ull;
    const uint64_t a = load8(p) ^ zeros;
    const int n1 = leading_digits(a);
    if (n1 == 8) return scan_plain_number_bytes(s, end);
    uint64_t m = n1 ? digits_value(a, n1) : 0;
    const char* q = p + n1;
    int n2 = 0;
    if (*q == '.') {
        const uint64_t b = load8(q + 1) ^ zeros;
        n2 = leading_digits(b);
        if (n2 == 8) return scan_plain_number_bytes(s, end);
        static constexpr uint64_t kScale[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
        if (n2) m = m * kScale[n2] + digits_value(b, n2);
        q += 1 + n2;
    }
    if (n1 + n2 == 0) return {q, NumForm::none, 0.0f};
    if (*q == 'e' || *q == 'E') return scan_plain_number_bytes(s, end);
    double d = double(m);
    if (n2) d /= kPow10[n2];
    return {q, NumForm::exact, float(neg ? -d : d)};
}

// The same, one character at a time.
inline PlainNumber scan_plain_number_bytes(const char* p, const char* end) {
    const bool neg = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-')) ++p;
    const char* start = p;
    while (p < end && *p == '0') ++p;  // leading zeros are not significant
    const char* int_digits = p;
    uint64_t m = 0;
    while (p < end && is_digit(*p)) m = m * 10 + uint64_t(*p++ - '0');
    long digits = p - int_digits;
    bool any = p != start;
    long frac = 0;
    if (p < end && *p == '.') {
        const char* f0 = ++p;
        if (digits == 0)
            while (p < end && *p == '0') ++p;
        const char* f1 = p;
        while (p < end && is_digit(*p)) m = m * 10 + uint64_t(*p++ - '0');
        digits += p - f1;
        frac = p - f0;
        any = any || p != f0;
    }
    if (!any) return {p, NumForm::none, 0.0f};
    long k = -frac;
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* e = p + 1;
        const bool exp_neg = e < end && *e == '-';
        if (e < end && (*e == '+' || *e == '-')) ++e;
        if (e == end || !is_digit(*e)) return {p, NumForm::none, 0.0f};
        long x = 0;
        while (e < end && is_digit(*e)) {
            if (x < 100000) x = x * 10 + (*e - '0');
            ++e;
        }
        p = e;
        if (exp_neg) x = -x;
        if (x > 35 || x <= -35) return {p, NumForm::general, 0.0f};  // the guards decide
        k += x;
    }
    // (m may have wrapped when there are too many digits; those texts go the general way.)
    if (digits > 15 || k < -22 || k > 22) return {p, NumForm::general, 0.0f};
    double d = double(m);
    d = k < 0 ? d / kPow10[-k] : d * kPow10[k];
    return {p, NumForm::exact, float(neg ? -d : d)};
}

// Text to float with the guards of the program's number reading: an exponent above 35 (or a
// value beyond the float range) overflows and gives the missing value; an exponent of -35 or
// less gives 0; the reader's own marks 3.4e38 and +-3.4028e38 convert as they are. A text
// with a number at its front and more behind it reads that number.
float parse_number(const char* t, bool* overflow) {
    *overflow = false;
    const size_t len = std::strlen(t);
    const PlainNumber plain = scan_plain_number(t, t + len);
    if (plain.form == NumForm::exact && plain.end == t + len) return plain.value;
    const char* e = std::strpbrk(t, "eE");
    if (e) {
        const char* body = (t[0] == '+' || t[0] == '-') ? t + 1 : t;
        const bool mark = std::strcmp(t, "3.4e38") == 0 || (body != t && std::strcmp(body, "3.4028e38") == 0);
        if (!mark) {
            const long x = std::strtol(e + 1, nullptr, 10);
            if (x > 35) {
                *overflow = true;
                return kMissing;
            }
            if (x <= -35) return 0.0f;
        }
    }
    const char* p = t[0] == '+' ? t + 1 : t;
    const char* q = p[0] == '-' ? p + 1 : p;
    if (!is_digit(q[0]) && !(q[0] == '.' && is_digit(q[1]))) return 0.0f;
    double d = 0;
    auto r = std::from_chars(p, t + len, d);
    if (r.ec == std::errc::result_out_of_range || std::fabs(d) > double(FLT_MAX)) {
        *overflow = true;
        return kMissing;
    }
    return float(d);
}

// --- numbers straight from the input buffer ----------------------------------------------

// True when a number read by buffer_number is read as the tokenizer and value reader would:
// an unquoted token of a data file, no words queued, no glued numbers, and a date separator
// that cannot occur in a number (with one that can, a number may be a date).
// At the start of a row the line flags do not count yet (the row reader clears them).
bool buffer_scan_allowed() {
    const RdInput* in = S.input;
    if (!rd_buffer_scan || !in || in->pushed >= 0 || in->pos >= in->len) return false;
    if (S.mode != 0 || sz_word_list[0] || rd_settings.glued_width) return false;
    const int sep = app_settings.date_separator;
    return !(is_digit(sep) || sep == '.' || sep == '+' || sep == '-' || sep == 'e' || sep == 'E' || sep == 0);
}

bool buffer_scan_applies() { return !S.at_eol && !S.at_eof && !S.skip_line && buffer_scan_allowed(); }

// The common tokens of every data file, plain numbers and the line ends after them, read in
// place from [*at, end) of the input buffer as read_plain and rd_read_value read them.
// kNoNumber: the token is anything else or is not wholly in the buffer (the tokenizer then
// reads it); *at is past the blanks, tabs and commas before it. Otherwise *at is past the
// token and its terminator (a sign after a digit is left for the next token): kNumber and
// kNumberAtLineEnd give the number in *value and its length, kLineEnd is the empty token of a
// line end met first.
enum BufferToken { kNoNumber, kNumber, kNumberAtLineEnd, kLineEnd };

// A number of at most kNumberToken characters that needs the general conversion.
[[gnu::noinline]] float parse_number_text(const char* p, size_t n) {
    char text[kNumberToken + 1];
    std::memcpy(text, p, n);
    text[n] = 0;
    bool overflow;
    return parse_number(text, &overflow);
}

[[gnu::always_inline]] inline BufferToken scan_buffer_token(const char** at, const char* end, float* value,
                                                            int* length) {
    const char* p = *at;
    while (p < end && (*p == ' ' || *p == '\t' || *p == ',')) ++p;
    *at = p;  // separators are skipped the same by the tokenizer
    if (p == end) return kNoNumber;
    if (!is_num_start(*p)) {
        if (*p == '\n') {
            *at = p + 1;
            *length = 0;
            return kLineEnd;
        }
        if (*p == '\r' && p + 1 < end && p[1] == '\n') {
            *at = p + 2;
            *length = 0;
            return kLineEnd;
        }
        return kNoNumber;
    }
    const PlainNumber num = scan_plain_number(p, end);
    const char* q = num.end;
    if (num.form == NumForm::none || q == end || q - p > kNumberToken) return kNoNumber;
    // The character after the number must end the token as read_plain ends it.
    const unsigned char c = static_cast<unsigned char>(*q);
    const char* next = q + 1;
    BufferToken kind = kNumber;
    if (c == '\n') {
        kind = kNumberAtLineEnd;
    } else if (c == ' ' || c == '\t') {
    } else if (c == '\r') {
        if (next == end) return kNoNumber;
        if (*next == '\n') {
            ++next;
            kind = kNumberAtLineEnd;
        }
    } else if (c == '+' || c == '-') {
        if (!is_digit(q[-1]) || S.no_sign_split) return kNoNumber;
        next = q;  // the sign begins the next token
    } else if (c == ',') {
        if (app_settings.decimal_comma) return kNoNumber;
    } else if (c >= 32) {
        return kNoNumber;
    }
    *value = num.form == NumForm::general ? parse_number_text(p, size_t(q - p)) : num.value;
    *length = int(q - p);
    *at = next;
    return kind;
}

// The token that rd_next_token returned last (a number or the empty token of a line end).
void note_buffer_token(int length) {
    S.quote_char = 0;
    S.token_len = length + 1;
}

// One token of rd_read_value straight from the buffer, with its effects on the reader's state.
BufferToken buffer_number(float* value) {
    if (!buffer_scan_applies()) return kNoNumber;
    RdInput* in = S.input;
    const char* b = reinterpret_cast<const char*>(in->buf);
    const char* p = b + in->pos;
    int length = 0;
    const BufferToken kind = scan_buffer_token(&p, b + in->len, value, &length);
    in->pos = size_t(p - b);
    if (kind == kNoNumber) return kind;
    note_buffer_token(length);
    if (kind != kNumber) line_done();
    return kind;
}

// The plain numbers that follow in the buffer, stored into the row from values[n] on (at most
// to limit, and the row ends at fixed values when that is set) as rd_read_row stores them.
// Returns the new count; *line_end tells that the line ended.
int buffer_row(float* values, int n, int limit, int fixed, bool* line_end) {
    *line_end = false;
    if (!buffer_scan_applies()) return n;
    RdInput* in = S.input;
    const char* b = reinterpret_cast<const char*>(in->buf);
    const char* end = b + in->len;
    const char* p = b + in->pos;
    int last = -1;  // length of the last token read here
    for (;;) {
        float v;
        int length;
        const BufferToken kind = scan_buffer_token(&p, end, &v, &length);
        if (kind == kNoNumber) break;
        last = length;
        if (kind == kLineEnd) {
            *line_end = true;
            break;
        }
        if (n < limit) {
            g_row_kinds[size_t(n)] = 0;
            values[n++] = v;
        }
        if (kind == kNumberAtLineEnd) {
            *line_end = true;
            break;
        }
        if (fixed > 0 && n >= fixed) break;
    }
    in->pos = size_t(p - b);
    if (last >= 0) note_buffer_token(last);
    if (*line_end) line_done();
    return n;
}

bool is_sep(char c) { return c == app_settings.date_separator || c == ':'; }

// 1/2/99 becomes 01/02/99 when the padded text is a date.
void pad_date_fields(char* t, int len) {
    if (len < 6 || len > 10 || !(is_sep(t[1]) || is_sep(t[2]))) return;
    int seps = 0;
    for (int i = 0; i < len; ++i) seps += is_sep(t[i]);
    if (seps != 2) return;
    char out[32];
    int n = 0, field = 0;
    for (int i = 0; i <= len; ++i) {
        if (i == len || is_sep(t[i])) {
            if (field == 1) {
                out[n] = out[n - 1];
                out[n - 1] = '0';
                ++n;
            }
            if (i < len) out[n++] = t[i];
            field = 0;
        } else {
            out[n++] = t[i];
            ++field;
        }
    }
    out[n] = 0;
    float v;
    if (n <= kValueToken && date_parse(out, &v)) std::strcpy(t, out);
}

// Date and time tokens: separators at positions 2 and 5; the date parser validates the rest.
int try_date(const char* t, float* value) {
    if (!t[0] || !t[1] || !is_sep(t[2]) || !t[3] || !t[4] || !is_sep(t[5]) || !t[6] || !t[7]) return 0;
    return date_parse(t, value);
}

void show_message(const char* text, bool even_in_command_file) {
    std::snprintf(rd_last_message, sizeof rd_last_message, "%s", text);
    trace_printf("%s\n", text);
    const uint8_t saved = cmd_file_depth;
    if (even_in_command_file) cmd_file_depth = 0;
    msg_box(text);
    cmd_file_depth = saved;
}

// --- data sets and storage ---------------------------------------------------------------

int rows_per_block(int vpr, int rows_so_far) {
    if (vpr > 200) {
        // A block of curve data must fit one arena of the curve-data pool.
        int rows = std::max(1, 16360 / (4 * vpr));
        while (rows > 1 && rows * vpr * 4 > MEM_SPECIAL_MAX) --rows;
        return rows;
    }
    if (vpr < 16) return rows_so_far > 500 ? 200 : 100;
    return 20;
}

void apply_format(CurveRecord* p) {
    p->value_type = g_format.value_type;
    p->value_size = g_format.value_size;
    std::memcpy(p->read_options, g_format.options, sizeof p->read_options);
}

void reset_set() {
    g_set = DataSetState{};
    rd_column_stats = RdColumnStats{};
}

bool store_row(const float* values, int cols) {
    CurveRecord* p = cstyle_pending_curve;
    DataBlock* b = cstyle_pending_block;
    if (!p || !b) return false;
    if (!b->data || b->rows >= g_set.block_cap) {
        const int cap = rows_per_block(cols, g_set.rows);
        if (b->data) {
            DataBlock* nb = cstyle_alloc_block(cap, cols);
            if (!nb) return false;
            nb->prev = b;
            b->next = nb;
            cstyle_pending_block = b = nb;
            if (poll_user_abort()) S.stop_request = 1;
        } else {
            mem_pool_number = 3;
            b->data = static_cast<float*>(mem_pool_alloc(cap * cols, int(sizeof(float))));
            mem_pool_number = 0;
            if (!b->data) return false;
        }
        g_set.block_cap = cap;
    }
    std::memcpy(b->data + size_t(b->rows) * size_t(cols), values, sizeof(float) * size_t(cols));
    ++b->rows;
    ++g_set.rows;
    if (g_set.rows_left > 0 && g_set.rows >= g_set.rows_left) S.end_curve_request = 1;
    return true;
}

void stats_add(const float* v, int cols) {
    RdColumnStats& st = rd_column_stats;
    if (!st.present) return;
    for (int i = 0; i < cols; ++i) {
        const float x = v[i];
        if (std::fabs(x) >= DATA_MISSING) continue;
        st.min[size_t(i)] = std::min(st.min[size_t(i)], x);
        st.max[size_t(i)] = std::max(st.max[size_t(i)], x);
        if (x > 0 && x < st.min_positive[size_t(i)]) st.min_positive[size_t(i)] = x;
    }
    ++st.rows;
}

bool is_whole_positive(float v) { return v >= 1 && v < 2e9f && std::floor(v) == v; }

// The first date and the first time among a kept row's values give the curve's date and time
// columns; one column is never both.
void note_date_columns(CurveRecord* p, const uint8_t* kinds, int cols) {
    if (!kinds) return;
    for (int i = 0; i < cols; ++i) {
        if (kinds[i] == 1 && p->col_date < 0 && p->col_time != i) p->col_date = i;
        if (kinds[i] == 2 && p->col_time < 0 && p->col_date != i) p->col_time = i;
    }
}

// Column count, Vaviduro header, every Nth row and averaging; then storage. Kinds tell dates
// and times among the values (null: plain numbers); binary rows have no every-Nth and take
// their average from the binary options.
void take_row(float* values, int n, const uint8_t* kinds, bool binary = false) {
    CurveRecord* p = cstyle_pending_curve;
    if (!p) {
        if (!cstyle_new_curve_record()) {
            S.read_error = 1;
            S.at_eof = 1;
            return;
        }
        p = cstyle_pending_curve;
        apply_format(p);
    }
    bool fixes_count = false;
    if (g_set.cols == 0) {
        if (rd_settings.vaviduro && g_set.rows_left < 0 && n == 2 && is_whole_positive(values[0]) &&
            is_whole_positive(values[1]) && values[1] <= float(std::clamp(app_settings.max_columns, 1, RD_MAX_VALUES_LIMIT))) {
            g_set.rows_left = int(values[0]);
            g_set.fixed_width = int(values[1]);
            return;
        }
        if (n < std::max(1, app_settings.min_columns)) return;
        if (g_set.fixed_width > 0) n = std::min(n, g_set.fixed_width);
        g_set.cols = n;
        p->values_per_row = n;
        fixes_count = true;
    }
    const int cols = g_set.cols;
    if (n < cols) return;
    if (n > cols && !app_settings.ignore_extra_columns) return;
    note_date_columns(p, kinds, cols);
    if (fixes_count && p->col_date < 0 && !S.saw_command && (binary || (app_settings.quick_ascii && g_format.value_size <= 0))) {
        g_set.quick = !binary;
        RdColumnStats& st = rd_column_stats;
        st.present = true;
        st.min.assign(size_t(cols), 1e31f);
        st.max.assign(size_t(cols), -1e31f);
        st.min_positive.assign(size_t(cols), 1e31f);
        if (!binary && !g_quick_shown) {
            g_quick_shown = true;
            show_message("(quick file read)", true);
        }
    }
    // Every Nth row: the first row is taken, then every Nth after it.
    const int every = binary ? 1 : std::max(1, p->read_options[2]);
    if (every > 1) {
        const bool take = g_set.nth_counter == 0;
        if (++g_set.nth_counter >= every) g_set.nth_counter = 0;
        if (!take) return;
    }
    const int m = std::max(1, binary ? p->read_options[4] : p->read_options[3]);
    if (m > 1) {
        if (g_set.avg.size() != size_t(cols)) g_set.avg.assign(size_t(cols), 0.0);
        for (int i = 0; i < cols; ++i) g_set.avg[size_t(i)] += values[i];
        if (++g_set.avg_count < m) return;
        for (int i = 0; i < cols; ++i) values[i] = float(g_set.avg[size_t(i)] / m);
        g_set.avg.assign(size_t(cols), 0.0);
        g_set.avg_count = 0;
    }
    stats_add(values, cols);
    if (!store_row(values, cols)) {
        S.read_error = 1;
        S.at_eof = 1;
    }
}

// Rows of plain numbers, each wholly in the input buffer and ended by its line end, read and
// kept as rd_read_row and take_row read and keep them, straight into the data set: a row of
// fewer values than the column count is dropped, a longer one cut or dropped. Stops at the
// start of the first row that needs the row reader (another token, a row that runs past the
// buffer), and when the read or the data set ends.
void plain_rows(float* values, int limit, int begin_line) {
    const CurveRecord* p = cstyle_pending_curve;
    if (g_set.cols <= 0 || g_set.quick || g_set.fixed_width > 0 || g_set.rows_left >= 0 || S.values_per_row > 0 ||
        S.end_curve_request || !p || !cstyle_pending_block || p->read_options[2] > 1 || p->read_options[3] > 1 ||
        S.line_no + 1 < begin_line || !buffer_scan_allowed())
        return;
    RdInput* in = S.input;
    const char* b = reinterpret_cast<const char*>(in->buf);
    const char* end = b + in->len;
    const int cols = g_set.cols;
    const bool cut = app_settings.ignore_extra_columns != 0;
    S.skip_line = S.row_continues = 0;
    const char* at = b + in->pos;
    for (;;) {
        const char* row_start = at;
        int n = 0, length;
        BufferToken kind;
        do {
            float v;
            kind = scan_buffer_token(&at, end, &v, &length);
            if (kind == kNoNumber) {  // the row is left to the row reader
                in->pos = size_t(row_start - b);
                return;
            }
            if (kind == kLineEnd) break;
            if (n < limit) values[n++] = v;
        } while (kind == kNumber);
        in->pos = size_t(at - b);
        note_buffer_token(length);
        line_done();
        if (n >= cols && (n == cols || cut)) {
            // Into the current block while it has room, as store_row stores it.
            DataBlock* block = cstyle_pending_block;
            if (block->data && block->rows < g_set.block_cap) {
                float* out = block->data + size_t(block->rows) * size_t(cols);
                for (int k = 0; k < cols; ++k) out[k] = values[k];
                ++block->rows;
                ++g_set.rows;
            } else if (!store_row(values, cols)) {
                S.read_error = 1;
                S.at_eof = 1;
            }
        }
        if (S.at_eof || S.stop_request || S.end_curve_request) return;
    }
}

bool quick_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The quick read's value of a word: its leading number (the first 63 characters count).
// Plain numbers are read in place, others through the general conversion.
[[gnu::noinline]] float quick_value_general(const char* w, size_t len) {
    char word[kQuickWord + 1];
    len = std::min(len, size_t(kQuickWord));
    std::memcpy(word, w, len);
    word[len] = 0;
    if (app_settings.integer_data) return float(std::strtol(word, nullptr, 10));
    bool overflow;
    return parse_number(word, &overflow);
}

inline float quick_value(const char* w, size_t len) {
    if (!app_settings.integer_data && len <= size_t(kQuickWord)) {
        const PlainNumber num = scan_plain_number(w, w + len);
        if (num.form == NumForm::exact && num.end == w + len) return num.value;
    }
    return quick_value_general(w, len);
}

// The quick path: blank-separated words, each word's leading number. A row is a line, as in
// the normal read, so that both keep the same rows of ragged data; with a fixed row width the
// row is the next `cols` words whatever the line breaks. Returns the count of values stored
// (at most limit), or -1 when no row could be read whole.
int quick_row(float* values, int cols, int limit) {
    const bool span = S.values_per_row > 0 || g_set.fixed_width > 0;
    int n = 0;
    for (;;) {
        // A word wholly in the buffer is read in place; the character loop below reads the
        // others, and the line ends.
        RdInput* in = S.input;
        if (rd_buffer_scan && in->pushed < 0 && in->pos < in->len) {
            const char* b = reinterpret_cast<const char*>(in->buf);
            const char* end = b + in->len;
            const char* p = b + in->pos;
            while (p < end && quick_blank(*p)) ++p;
            const char* w = p;
            while (p < end && *p != '\n' && !quick_blank(*p)) ++p;
            if (p > w && p < end) {
                in->pos = size_t(p - b);
                const float v = quick_value(w, size_t(p - w));
                if (n < limit) values[n++] = v;
                if (span && n >= cols) return n;
                continue;
            }
            in->pos = size_t(w - b);
        }
        int c = in_getc();
        if (quick_blank(c)) continue;
        if (c == '\n') {
            line_done();
            if (span) {
                if (S.at_eof) return -1;
                continue;
            }
            return n;
        }
        if (c < 0) {
            set_eof();
            return span ? -1 : n;
        }
        char word[kQuickWord + 1];
        int len = 0;
        while (c >= 0 && c != '\n' && !quick_blank(c)) {
            if (len < kQuickWord) word[len++] = char(c);
            c = in_getc();
        }
        in_ungetc(c);
        const float v = quick_value(word, size_t(len));
        if (n < limit) values[n++] = v;
        if (span && n >= cols) return n;
    }
}

void finish_set(bool keep_name) {
    CurveRecord* p = cstyle_pending_curve;
    if (p && p->values_per_row > 0) {
        if (!keep_name) {
            mem_free(p->source);
            p->source = nullptr;
        }
        coldef_split_data_set();
        ++S.curves_in_file;
        if (cstyle_pending_curve) apply_format(cstyle_pending_curve);
    }
    // Explicit ranges given by the file apply to the data set they came with.
    extent_explicit_range[0] = extent_explicit_range[1] = 0;
    reset_set();
}

char* dup_text(const char* s) {
    const size_t n = std::strlen(s);
    char* d = static_cast<char*>(mem_alloc_zeroed(n + 1));
    if (d) std::memcpy(d, s, n);
    return d;
}

const char* base_name(const char* path) {
    const char* s = std::strrchr(path, '/');
    return s ? s + 1 : path;
}

bool first_line_is_save_header(RdInput* in) {
    char want[64];
    std::snprintf(want, sizeof want, "%s %-19s%s", "********", "Quilmera save file", "********");
    char line[64];
    size_t n = 0;
    for (;;) {
        int c = in->pos < in->len ? in->buf[in->pos++] : input_fill(in);
        if (c < 0 || c == '\n' || n + 1 >= sizeof line) break;
        line[n++] = char(c);
    }
    if (n > 0 && line[n - 1] == '\r') --n;
    line[n] = 0;
    return std::strcmp(line, want) == 0;
}

struct SavedReader {
    RdInput* input;
    char quote_char;
    uint8_t at_eol, at_eof, saw_command, skip_line, row_continues, end_curve_request;
    uint8_t binary_mode, inline_binary;
    int32_t line_no, values_per_row, end_line;
    FileFormat format;
    std::vector<uint8_t> row_kinds;  // of the row that ran the nested read
};

// The read of one opened file (the stream is owned and closed here).
// The caller's queued answer words, set aside while a file is read: the file's own tokens
// come from the file, and the words are there again for the caller afterwards.
class WordListAside {
public:
    WordListAside() : pos_(sz_word_pos) {
        std::memcpy(words_, sz_word_list, sizeof words_);
        std::memset(sz_word_list, 0, sizeof words_);
        sz_word_pos = 0;
    }
    ~WordListAside() {
        sz_free_word_list();  // whatever the file itself queued
        std::memcpy(sz_word_list, words_, sizeof words_);
        sz_word_pos = pos_;
    }
    WordListAside(const WordListAside&) = delete;
    WordListAside& operator=(const WordListAside&) = delete;

private:
    char* words_[SZ_WORD_LIST_SLOTS + 1];
    BYTE pos_;
};

int read_stream(FILE* f, const char* path) {
    const WordListAside aside;
    const bool tm2 = std::strcmp(base_name(path), "qm.tm2") == 0;
    if (!tm2 && cstyle_pending_curve && cstyle_pending_curve->values_per_row > 0) finish_set(false);
    GraphRecord* g0 = graph_current;
    if (g0 && g0->curves) g0->modified = 1;
    const uint8_t saved_modified = g0 ? g0->modified : 0;
    if (S.depth == 0) {
        S.curves_in_file = 0;
        S.read_error = 0;
        g_quick_shown = false;
        crosshair_erase();
    }
    if (S.depth + 1 > RD_MAX_DEPTH) {
        show_message("Files nested too deeply.", true);
        S.read_error = 1;
        std::fclose(f);
        return 0;
    }
    if (!cstyle_pending_curve && !cstyle_new_curve_record()) {
        S.read_error = 1;
        std::fclose(f);
        return 0;
    }
    CurveRecord* p = cstyle_pending_curve;
    const bool binary = p->value_size > 0;
    if (binary && !bin_check_format(p->value_size, char(p->value_type), rd_binary_options)) {
        std::fclose(f);
        return 0;
    }
    ++S.depth;
    const int32_t busy = S.depth > 1 ? msg_busy("reading file . . .") : 0;
    const SavedReader saved{S.input,         S.quote_char,     S.at_eol,        S.at_eof,
                            S.saw_command,   S.skip_line,      S.row_continues, S.end_curve_request,
                            S.binary_mode,   S.inline_binary,  S.line_no,       S.values_per_row,
                            S.end_line,      g_format,         g_row_kinds};
    reset_set();
    const std::string outer_file = rd_file_state.current_file;
    rd_file_state.current_file = path;
    S.input = input_open(f);
    S.quote_char = 0;
    S.at_eol = S.at_eof = 0;
    S.saw_command = 0;
    S.skip_line = S.row_continues = 0;
    S.end_curve_request = 0;
    S.line_no = 0;
    S.values_per_row = rd_settings.values_per_row;
    g_format = FileFormat{};
    g_format.value_size = p->value_size;
    if (p->value_size < 0) {
        std::memcpy(g_format.options, rd_text_options, sizeof g_format.options);
        g_format.value_type = rd_settings.ignore_text;
    } else if (binary) {
        std::memcpy(g_format.options, rd_binary_options, sizeof g_format.options);
        g_format.value_type = p->value_type;
    }
    apply_format(p);
    S.binary_mode = S.inline_binary = 0;
    S.end_line = binary ? 1 : g_format.options[1];
    bool save_here = false;
    if (binary) {
        bin_begin_file(p->value_size, char(p->value_type), g_format.options);
    } else if (g_save_file.empty()) {
        skip_byte_order_mark(S.input);
        if (first_line_is_save_header(S.input)) {
            g_save_file = path;
            g_save_file_depth = S.depth;
            save_here = true;
        }
        input_rewind(S.input);
    }
    if (!binary) skip_byte_order_mark(S.input);
    ++cmd_file_depth;
    cmd_file_enter(path);
    const int begin_line = binary ? 1 : std::max(1, g_format.options[0]);
    const int limit = std::clamp(app_settings.max_columns, 1, RD_MAX_VALUES_LIMIT);
    // Room for the largest row: a max_cols line may raise the maximum while the file is read.
    std::vector<float> row(size_t(RD_MAX_VALUES_LIMIT) + 1);
    int sets_here = S.curves_in_file;
    while (!S.at_eof && !S.stop_request) {
        if (S.end_curve_request) {
            S.end_curve_request = 0;
            finish_set(false);
        }
        int n = 0;
        if (S.binary_mode) {
            n = bin_read_row(row.data(), g_set.cols > 0);
            if (n > 0) take_row(row.data(), n, nullptr, true);
            continue;
        }
        if (g_set.quick) {
            n = quick_row(row.data(), g_set.cols, limit);
            if (n < 0) break;
            if (n == 0) continue;
            take_row(row.data(), n, nullptr);
            continue;
        } else {
            plain_rows(row.data(), limit, begin_line);
            if (S.at_eof || S.stop_request || S.end_curve_request) continue;
            const int first_line = S.line_no + 1;
            rd_read_row(row.data(), &n);
            if (n == 0) continue;
            if (first_line < begin_line) {
                if (cstyle_pending_curve) cstyle_pending_curve->col_date = cstyle_pending_curve->col_time = -1;
                continue;
            }
        }
        take_row(row.data(), n, g_row_kinds.data());
    }
    if (S.binary_mode) bin_end();
    input_close(S.input);
    S.input = nullptr;
    CurveRecord* last = cstyle_pending_curve;
    if (last && last->values_per_row > 0 && rd_settings.names_row > 0 &&
        coldef_read_names_row(path, last->values_per_row) == 1) {
        cstyle_drop_pending();
    }
    last = cstyle_pending_curve;
    const bool only_set = S.curves_in_file == sets_here;
    if (last && last->values_per_row > 0 && only_set && std::strcmp(base_name(path), "qm.cal") != 0) {
        mem_free(last->source);
        last->source = dup_text(path);
    }
    finish_set(true);
    cstyle_read_batch_end();
    cmd_file_leave();
    --cmd_file_depth;
    S.input = saved.input;
    S.quote_char = saved.quote_char;
    S.at_eol = saved.at_eol;
    S.at_eof = saved.at_eof;
    S.saw_command = saved.saw_command;
    S.skip_line = saved.skip_line;
    S.row_continues = saved.row_continues;
    S.end_curve_request = saved.end_curve_request;
    S.binary_mode = saved.binary_mode;
    S.inline_binary = saved.inline_binary;
    S.line_no = saved.line_no;
    S.values_per_row = saved.values_per_row;
    S.end_line = saved.end_line;
    g_format = saved.format;
    g_row_kinds = saved.row_kinds;
    if (save_here) g_save_file.clear();
    rd_file_state.current_file = outer_file;
    msg_busy_clear(busy, 0);
    --S.depth;
    if (graph_current) graph_current->modified = saved_modified;
    rd_settings.vaviduro = 0;
    if (S.depth == 0) {
        if (S.read_error) show_message("Incomplete file read.", false);
        S.stop_request = 0;
        if (!rd_outer_read_done || !rd_outer_read_done()) redraw_after_read();
    }
    return 1;
}

}  // namespace

// --- public interface --------------------------------------------------------------------

bool rd_in_command_file() { return cmd_file_depth != 0; }

const char* rd_save_file() { return g_save_file.empty() ? nullptr : g_save_file.c_str(); }

const char* rd_current_file() {
    return rd_file_state.current_file.empty() ? nullptr : rd_file_state.current_file.c_str();
}

int rd_next_token(char* buf, int max) {
    if (max < 0) max = 0;
    buf[0] = 0;
    S.token_len = 0;
    S.quote_char = 0;
    if (sz_word_list[0]) {
        const char* w = sz_word_pos < SZ_WORD_LIST_SLOTS ? sz_word_list[sz_word_pos] : nullptr;
        if (w) {
            ++sz_word_pos;
            std::strncpy(buf, w, size_t(max));
            buf[max] = 0;
        }
        S.token_len = int(std::strlen(buf)) + 1;
        return S.token_len - 1;
    }
    if (S.at_eol || S.at_eof || !S.input) return 0;
    const int n = token_from_input(buf, max, true);
    S.token_len = n + 1;
    return n;
}

int rd_read_value(float* value, int* got) {
    *got = 0;
    if (S.binary_mode) {
        bin_read_value(value, got);
        return 0;
    }
    char tok[kNumberToken + 3];
    while (!S.at_eol && !S.at_eof) {
        const BufferToken plain = buffer_number(value);
        if (plain == kNumber || plain == kNumberAtLineEnd) {
            *got = 1;
            return 0;
        }
        if (plain == kLineEnd) continue;  // the empty token that ends the line
        // Without a file, and at the end of the word list, there is nothing more to read.
        if (sz_word_list[0] ? (sz_word_pos >= SZ_WORD_LIST_SLOTS || !sz_word_list[sz_word_pos]) : !S.input) break;
        // A number is read whole: a token that fills the buffer was longer and is no number.
        const bool too_long = rd_next_token(tok, kNumberToken + 1) > kNumberToken;
        char* t = tok;
        if (app_settings.read_quoted && S.quote_char)
            while (*t == ' ') ++t;
        if (!*t || S.skip_line) continue;
        if (rd_settings.ignore_text && t[0] == ',' && is_num_start(t[1])) ++t;
        if (t[0] == '/' && !S.quote_char) {
            t[std::min<size_t>(std::strlen(t), kValueToken)] = 0;
            S.saw_command = 1;
            char low[kValueToken + 3];
            size_t i = 0;
            for (; t[i]; ++i) low[i] = char(std::tolower(static_cast<unsigned char>(t[i])));
            low[i] = 0;
            if (std::strcmp(low, "//inf+") == 0 || std::strcmp(low, "//inf-") == 0) {
                *value = low[5] == '+' ? DATA_INF_PLUS : DATA_INF_MINUS;
                *got = 1;
                return 0;
            }
            if (std::strcmp(low, "//miss") == 0 || std::strcmp(low, "//m") == 0) {
                *value = kMissing;
                *got = 1;
                return 0;
            }
            // A command may look at the graph: the figures of the curves read so far first
            // (a data-set end is no such command).
            if (std::strcmp(low, "//nc") != 0) cstyle_read_batch_end();
            cmd_run_line(t);
            S.skip_line = 1;
            continue;
        }
        if (t[0] == '\\' && t[1] == 0 && !S.quote_char) {
            S.row_continues = 1;
            continue;
        }
        if (is_num_start(t[0]) && (!S.quote_char || app_settings.read_quoted)) {
            if (too_long) {
                *value = kMissing;
                *got = 1;
                return 0;
            }
            if (app_settings.decimal_comma)
                if (char* c = std::strchr(t, ',')) *c = '.';
            if (is_sep(t[1]) || is_sep(t[2])) pad_date_fields(t, int(std::strlen(t)));
            float v;
            if (const int kind = try_date(t, &v)) {
                *value = v;
                *got = 1;
                return kind;
            }
            bool overflow;
            *value = parse_number(t, &overflow);
            *got = 1;
            return 0;
        }
        if (!rd_settings.ignore_text) S.skip_line = 1;
    }
    return 0;
}

int rd_read_row(float* values, int* count) {
    if (S.binary_mode) {
        *count = std::max(0, bin_read_row(values, false));
        return *count;
    }
    S.skip_line = 0;
    S.at_eol = 0;
    S.row_continues = 0;
    const int limit = std::clamp(app_settings.max_columns, 1, RD_MAX_VALUES_LIMIT);
    // A fixed row width beyond what a row can store ends the row at the limit.
    const int fixed = std::min(S.values_per_row > 0 ? S.values_per_row : g_set.fixed_width, limit);
    if (g_row_kinds.size() < size_t(limit)) g_row_kinds.resize(size_t(limit));
    int n = 0;
    for (;;) {
        bool line_end;
        n = buffer_row(values, n, limit, fixed, &line_end);
        if (fixed > 0 && n >= fixed) break;
        if (line_end) {  // what the value reader's empty token at the line end leads to
            if (S.at_eof) break;
            if (S.row_continues || (fixed > 0 && n > 0)) {
                S.at_eol = 0;
                S.row_continues = 0;
                continue;
            }
            break;
        }
        float v;
        int got;
        const int kind = rd_read_value(&v, &got);
        if (got) {
            if (n < limit && !S.skip_line) {
                // The first date read makes its day the graph's base day; the date and time
                // columns are taken from the values of the rows that are kept.
                if (kind == 1 && graph_current && graph_current->base_day == -1) {
                    graph_current->base_day = int32_t(std::floor(v));
                    v -= float(graph_current->base_day);
                }
                g_row_kinds[size_t(n)] = uint8_t(kind);
                values[n++] = v;
            }
            if (fixed > 0 && n >= fixed) break;
            continue;
        }
        if (S.at_eof) break;
        if (S.row_continues || (fixed > 0 && n > 0)) {
            S.at_eol = 0;
            S.row_continues = 0;
            S.skip_line = 0;
            continue;
        }
        break;
    }
    *count = n;
    return n;
}

bool (*rd_outer_read_done)() = nullptr;

int rd_read_file(const char* path) {
    // Opened without blocking, so that a FIFO is refused instead of waiting for a writer.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        close(fd);
        char text[sizeof rd_last_message];
        std::snprintf(text, sizeof text, folder ? "%s is a folder, not a file." : "%s is not a file.", path);
        show_message(text, false);
        return 0;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        close(fd);
        return -1;
    }
    return read_stream(f, path);
}

int rd_read_text(const char* text, size_t len, const char* name) {
    FILE* f = len ? fmemopen(const_cast<char*>(text), len, "rb") : std::tmpfile();
    if (!f) return -1;
    return read_stream(f, name);
}

void rd_end_data_set() { finish_set(false); }

size_t rd_read_bytes(void* out, size_t n) {
    RdInput* in = S.input;
    if (!in || n == 0) return 0;
    auto* d = static_cast<unsigned char*>(out);
    size_t got = 0;
    if (in->pushed >= 0) {
        d[got++] = uint8_t(in->pushed);
        in->pushed = -1;
    }
    while (got < n) {
        if (in->pos >= in->len) {
            const int c = input_fill(in);  // a read error sets read_error there
            if (c < 0) break;
            d[got++] = uint8_t(c);
            continue;
        }
        const size_t take = std::min(n - got, in->len - in->pos);
        std::memcpy(d + got, in->buf + in->pos, take);
        in->pos += take;
        got += take;
    }
    return got;
}

void rd_get_format(int* size, uint8_t* type, int32_t options[5]) {
    *size = g_format.value_size;
    *type = g_format.value_type;
    std::memcpy(options, g_format.options, sizeof g_format.options);
}

void rd_set_format(int size, uint8_t type, const int32_t options[5]) {
    g_format.value_size = int8_t(size);
    g_format.value_type = type;
    std::memcpy(g_format.options, options, sizeof g_format.options);
    // A data set that has begun keeps the format it was read with.
    if (cstyle_pending_curve && cstyle_pending_curve->values_per_row == 0) apply_format(cstyle_pending_curve);
}

void rd_read_on_off(uint8_t* flag) {
    if (!rd_in_command_file()) {
        *flag = !*flag;
        return;
    }
    char word[16];
    rd_next_token(word, 15);
    if (strcasecmp(word, "on") == 0) *flag = 1;
    else if (strcasecmp(word, "off") == 0) *flag = 0;
    else *flag = !*flag;
}

void rd_switch_input(FILE* file) {
    if (file) {
        g_switched_input = S.input;
        g_switched_eol = S.at_eol;
        g_switched_eof = S.at_eof;
        RdInput* in = input_open(file);
        in->file = file;
        S.input = in;
        S.at_eol = S.at_eof = 0;
        return;
    }
    if (S.input) {
        S.input->file = nullptr;  // the caller owns the file
        input_close(S.input);
    }
    S.input = g_switched_input;
    S.at_eol = g_switched_eol;
    S.at_eof = g_switched_eof;
    g_switched_input = nullptr;
}

void rd_set_word_list(const char* const* words) {
    sz_free_word_list();
    for (int i = 0; i < SZ_WORD_LIST_SLOTS && words[i]; ++i) sz_word_list[i] = dup_text(words[i]);
}

void rd_stop_reading() {
    S.at_eof = 1;
    S.at_eol = 1;
    S.read_error = 1;
}

void rd_rest_of_line(char* buf, int max) {
    int n = 0;
    buf[0] = 0;
    if (S.at_eol || S.at_eof || !S.input) return;
    for (;;) {
        int c = in_getc();
        if (c < 0 || c == '\n' || c == '\r') {
            terminator(c);
            break;
        }
        if (n < max) buf[n++] = char(c);
    }
    buf[n] = 0;
}

void rd_reset() {
    sz_free_word_list();
    for (char*& m : S.macro_args) {
        mem_free(m);
        m = nullptr;
    }
    S = ReaderState{};
    rd_settings = ReaderSettings{};
    rd_file_state = ReaderFileState{};
    bin_reset();
}

float rd_parse_number(const char* text) {
    bool overflow;
    return parse_number(text, &overflow);
}
