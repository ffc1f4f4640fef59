// The program's own printf-like formatter, formatted lines to files or the data table, and
// reading text lines with backslash escapes.
#include "plot/kernel/out_format.h"

#include <cstdint>
#include <cstring>

#include "plot/data/sheet.h"
#include "plot/kernel/strings.h"

namespace {
constexpr int DIRECTIVE_MAX = 12;
constexpr const char* DIRECTIVE_CHARS = "0123456789.-+";

constexpr int PIECE_MAX = 1 << 20;  // a directive never yields more (absurd widths)

const OutFormatRules OUT_RULES = {"dxcsefg", -1};

// Formats one directive (without any 'l') with its argument and appends it.
void append_directive(std::string& out, const std::string& flags, char conv, va_list& ap,
                      int max_string) {
    std::string f = "%" + flags + conv;
    int n = 0;
    std::string piece;
    auto run = [&](auto value) {
        n = snprintf(nullptr, 0, f.c_str(), value);
        if (n <= 0 || n > PIECE_MAX) return;
        piece.resize(size_t(n) + 1);
        snprintf(piece.data(), piece.size(), f.c_str(), value);
        piece.resize(size_t(n));
    };
    switch (conv) {
        case 'c': case 'd': run(int(int32_t(va_arg(ap, int)))); break;
        case 'x': run(unsigned(uint32_t(va_arg(ap, unsigned)))); break;
        case 's': {
            const char* s = va_arg(ap, const char*);
            std::string text = s ? s : "";
            if (max_string >= 0 && int(text.size()) > max_string) text.resize(size_t(max_string));
            run(text.c_str());
            break;
        }
        default: run(va_arg(ap, double)); break;
    }
    out += piece;
}
}  // namespace

std::string out_format_with(const OutFormatRules& rules, const char* fmt, va_list ap_in) {
    va_list ap;
    va_copy(ap, ap_in);
    std::string out;
    for (const char* p = fmt ? fmt : ""; *p; ++p) {
        if (*p != '%' || p[1] == 0) {
            out += *p;
            continue;
        }
        std::string flags;  // flags, width and precision; 'l' is dropped (values are 32-bit)
        int kept = 1;      // the '%' counts towards the directive's 12 characters
        ++p;
        for (;; ++p) {
            char c = char(sz_lower_char(static_cast<unsigned char>(*p)));
            if (c == 0) {  // a directive cut by the end of the format: nothing more to do
                --p;
                break;
            }
            if (strchr(rules.conversions, c)) {
                append_directive(out, flags, c, ap, rules.max_string);
                break;
            }
            if (c == 'l') continue;
            if (strchr(DIRECTIVE_CHARS, c)) {
                if (++kept < DIRECTIVE_MAX) flags += c;
                continue;
            }
            out += c;  // any other letter stands for itself and takes no argument
            break;
        }
    }
    va_end(ap);
    return out;
}

std::string out_vformat_string(const char* fmt, va_list ap) {
    return out_format_with(OUT_RULES, fmt, ap);
}

void out_vformat_n(char* dst, size_t size, const char* fmt, va_list ap) {
    if (!dst || size == 0) return;
    std::string s = out_vformat_string(fmt, ap);
    size_t n = s.size() < size ? s.size() : size - 1;
    memcpy(dst, s.data(), n);
    dst[n] = 0;
}

void out_vformat(char* dst, const char* fmt, va_list ap) {
    if (!dst) return;
    std::string s = out_vformat_string(fmt, ap);
    memcpy(dst, s.c_str(), s.size() + 1);
}

void out_format(char* dst, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    out_vformat(dst, fmt, ap);
    va_end(ap);
}

void out_format_n(char* dst, size_t size, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    out_vformat_n(dst, size, fmt, ap);
    va_end(ap);
}

bool out_line(FILE* file, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = out_vformat_string(fmt, ap);
    va_end(ap);
    std::string cell = s;  // a table cell takes the text without its trailing newline
    if (!cell.empty() && cell.back() == '\n') cell.pop_back();
    if (sheet_take_output_line(cell.c_str())) return true;
    if (!file) return false;
    return fprintf(file, "%s", s.c_str()) == int(s.size());
}

namespace {
// The byte that a backslash and the next byte stand for.
int escape_code(int c) {
    switch (c) {
        case '\\': return 92;
        case 'n': return 10;
        case '"': return 34;
        case '\'': return 130;
        case '`': return 133;
        case '.': return 134;
        case ':': return 137;
        case '^': return 136;
        case 'c': return 135;
        default: return c;
    }
}
}  // namespace

int sz_fgets_escaped(FILE* file, char* buffer, int escapes, int keep_empty, int max_len) {
    int count = 0;  // characters read in this line, stored or not
    int stored = 0;
    auto put = [&](int c) {
        if (stored < max_len) buffer[stored++] = char(c);
        ++count;
    };
    for (;;) {
        int c = fgetc(file);
        if (c == EOF) break;
        if (c == '\n') {
            if (stored > 0 && buffer[stored - 1] == '\r' && count == stored) {
                --stored;  // the CR of a CR LF line end
                --count;
            }
            if (count > 0 || keep_empty) break;
            continue;
        }
        if (escapes && c == '\\') {
            int next = fgetc(file);
            if (next == EOF) {
                put(c);
                break;
            }
            put(escape_code(next));
            continue;
        }
        put(c);
    }
    buffer[stored] = 0;
    return stored;
}
