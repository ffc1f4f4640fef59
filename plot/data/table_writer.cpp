// Table writer: a "/td" line, an optional legend and surface ranges, then one row per point,
// right-aligned in columns whose widths a first pass measures. Every write is checked: a
// failed one sets the state to -1 and ends the table.
#include "plot/data/table_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "plot/data/coldef.h"
#include "plot/data/reader.h"
#include "plot/graph/dates.h"
#include "plot/graph/graph.h"
#include "plot/kernel/abort_poll.h"
#include "plot/render/curve_style.h"
#include "plot/shell/messages.h"

namespace {
// The one table state behind all tbl_ calls. Callers reach it through tbl_output and set binary,
// full_data_set and column_selection there before tbl_begin, which leaves those three as they are.
TableOutput g_table{};
}

TableOutput& tbl_output = g_table;

namespace {

TableOutput& T = g_table;

// Parses the text with the reader's own number parser and compares bits, so a negative zero whose
// sign would get lost is refused, while a positive zero accepts either zero.
bool reads_back(const char* text, float value) {
    const float back = rd_parse_number(text);
    return std::memcmp(&back, &value, sizeof value) == 0 || (back == 0.0f && value == 0.0f && !std::signbit(value));
}

// A positional text (no exponent) with the fewest decimals that reads back; the reader takes
// such texts whatever their size, where exponents beyond +-35 read as missing or zero.
int positional(float value, char* out, int max) {
    // Counting up from 0 decimals makes the first match the shortest. Large values match without
    // decimals; tiny ones need dozens of places, hence the limit of 60. A text cut off by the
    // buffer fails n < max.
    for (int decimals = 0; decimals <= 60; ++decimals) {
        const int n = std::snprintf(out, size_t(max), "%.*f", decimals, double(value));
        if (n > 0 && n < max && reads_back(out, value)) return n;
    }
    // No text fitted or read back; tbl_format_exact then falls back to its nine-digit form.
    return -1;
}

// The failure sticks: put and write_binary do nothing more until tbl_begin sets the state back to
// 1.
void write_failed() { T.state = -1; }

// Writes text to the file, checking the write.
void put(FILE* file, const char* text) {
    // A null file is the measuring pass, which must leave the state alone.
    if (!file || T.state < 0) return;
    if (std::fputs(text, file) < 0) write_failed();
}

// The definition must be exactly "z": such a curve is a grid whose rows hold no x or y, so it gets
// one column and separate range lines.
bool is_surface(const CurveRecord* c) { return c->column_def && std::strcmp(c->column_def, "z") == 0; }

// The texts of one row: the cell texts go into cells; the widths of the first columns grow.
void emit_cells(FILE* file, const std::vector<std::string>& cells) {
    // Called once per row in each pass. With a null file it just grows the widths; with a file it
    // also pads and writes. A caller that skips the measuring pass still gets valid rows, but a
    // longer cell widens the column from that row on.
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
        int width = 5;
        if (i < size_t(TBL_WIDTH_SLOTS)) {
            // The width is kept in one byte, so it stops at 255; longer cells are written whole,
            // without padding.
            T.widths[i] = uint8_t(std::min<size_t>(255, std::max<size_t>(T.widths[i], cells[i].size())));
            width = T.widths[i];
        }
        if (!file) continue;
        // The two blanks separate columns even when a cell fills or exceeds its width; the padding
        // in front right-aligns it.
        line += "  ";
        if (cells[i].size() < size_t(width)) line.append(size_t(width) - cells[i].size(), ' ');
        line += cells[i];
    }
    if (!file) return;
    line += '\n';
    put(file, line.c_str());
}

std::string number_text(float v) {
    char buf[128];
    // The exact format is recognised by its text, not by a flag, so any other string, even one
    // that differs by a blank, takes the plain snprintf path below.
    if (std::strcmp(T.number_format, TBL_EXACT_FORMAT) == 0) {
        tbl_format_exact(v, buf, sizeof buf);
        // TBL_EXACT_FORMAT ends in a blank that tbl_format_exact leaves out, so it is put back for
        // numbers. The "//" markers go without it.
        if (buf[0] != '/') std::strcat(buf, " ");
        return buf;
    }
    if (v == DATA_MISSING) return "//m";
    // The caller's format must take exactly one double. tbl_begin keeps its first 15 characters.
    std::snprintf(buf, sizeof buf, T.number_format, double(v));
    return buf;
}

// Appends one cell for the date and one for the time, so asking for both yields two words for one
// value. tbl_begin reserves the second word with a '.' in the definition.
void add_date_cells(std::vector<std::string>& cells, double days, bool date, bool time) {
    char text[64];
    if (date) {
        date_format_date(days, text);
        cells.emplace_back(text);
    }
    if (time) {
        // Taking floor rather than cutting towards zero keeps the fraction in 0 up to 1 for
        // negative days too: 10.75 gives 0.75, 64800 seconds and 18:00:00, and -0.25 gives the
        // same time.
        const double f = days - std::floor(days);
        const double secs = f * 86400.0;
        const long whole = long(std::floor(secs));
        char frac[32] = "";
        std::snprintf(frac, sizeof frac, T.date_decimals, secs - double(whole));
        // Just the part from the dot on is appended. With the default "%1.0f" there is no dot, so
        // the time ends at whole seconds.
        const char* dot = std::strchr(frac, '.');
        std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld%s", whole / 3600, whole % 3600 / 60, whole % 60,
                      dot ? dot : "");
        cells.emplace_back(text);
    }
}

// Whether a value of a date or time column can be written as a date or time text that reads
// back to it: whole days within the calendar's reach, times of day from 0 up to 1. Other
// values (a number read into such a column) are written as numbers.
bool date_text_fits(float v, int kind) {
    if (v == DATA_MISSING || !std::isfinite(v)) return false;
    // 2.5 in a date column fails here and is written as a number, because the date text alone
    // would lose the half day.
    if (kind == 1) return std::fabs(v) < 1e8f && v == std::floor(v);
    // 1.0 is refused because add_date_cells drops whole days and would write it as 00:00:00.
    return v >= 0.0f && v < 1.0f;
}

// Ends every row call. A failed write shows the message here and returns false; callers must stop
// at the first false.
bool row_done(FILE* file) {
    if (file && T.state < 0) {
        tbl_report_failure();
        return false;
    }
    return T.state >= 0;
}

bool write_binary(FILE* file, const float* values, int count) {
    if (!file || T.state < 0) return T.state >= 0;
    // The floats go out in the machine's own byte order with no separator between rows, so a
    // reader has to know the column count from elsewhere.
    if (std::fwrite(values, sizeof(float), size_t(count), file) != size_t(count)) write_failed();
    return row_done(file);
}

}  // namespace

// Null and empty text both give a pair of double quotes, so the result is a complete word in a
// command line.
std::string tbl_quote(const char* text) {
    if (!text || !text[0]) return "\"\"";
    const bool dq = std::strchr(text, '"') != nullptr, sq = std::strchr(text, '\'') != nullptr;
    if (!dq) return std::string("\"") + text + "\"";
    if (!sq) return std::string("'") + text + "'";
    // Both kinds: pieces, each quoted with the kind it does not hold, joined by '+'.
    std::string out, piece;
    char kind = 0;  // the quote kind the current piece may not hold
    // kind is the quote that the piece already holds, so the piece is wrapped in the other one. A
    // piece without quotes gets double quotes.
    auto flush = [&] {
        if (piece.empty()) return;
        const char q = kind == '"' ? '\'' : '"';
        if (!out.empty()) out += '+';
        out += q + piece + q;
        piece.clear();
    };
    for (const char* p = text; *p; ++p) {
        if (*p == '"' || *p == '\'') {
            // A new piece starts when the other kind of quote turns up, so repeated quotes of one
            // kind share a piece. The text 5" or 6' becomes '5" or 6'+"'".
            if (kind && kind != *p) {
                flush();
            }
            kind = *p;
        }
        piece += *p;
    }
    flush();
    return out;
}

int tbl_format_exact(float value, char* out, int max) {
    // Eight bytes hold the longest marker, six characters and the terminator. With a smaller
    // buffer out stays unwritten.
    if (max < 8) return -1;
    // Markers are tested before any number format is tried. A NaN is written as missing and
    // therefore comes back as DATA_MISSING, not as NaN.
    if (value == DATA_MISSING || std::isnan(value)) return std::snprintf(out, size_t(max), "//m");
    if (value == DATA_INF_PLUS || value == INFINITY) return std::snprintf(out, size_t(max), "//inf+");
    if (value == DATA_INF_MINUS || value == -INFINITY) return std::snprintf(out, size_t(max), "//inf-");
    // Eight digits come first because they are often enough and shorter: 0.1f gives "0.1", where
    // nine digits would give "0.100000001". Nine digits tell any two floats apart, so a failure of
    // both lies in the reader's exponent limits.
    for (const char* f : {"%1.8g", "%1.9g"}) {
        const int n = std::snprintf(out, size_t(max), f, double(value));
        if (n > 0 && n < max && reads_back(out, value)) return n;
    }
    const int n = positional(value, out, max);
    if (n > 0) return n;
    return std::snprintf(out, size_t(max), "%1.9g", double(value));
}

// Must come before the rows of each table: it clears the widths and any earlier failure, and
// stores the letters and number format that the row functions use. A null number format means the
// exact one.
void tbl_begin(FILE* file, const char* letters, bool with_definition, const char* number_format) {
    std::memset(T.widths, 0, sizeof T.widths);
    T.date_shift = 0;
    std::snprintf(T.number_format, sizeof T.number_format, "%s", number_format ? number_format : TBL_EXACT_FORMAT);
    std::string def = letters ? letters : "";
    if (with_definition && !T.binary && !T.full_data_set && graph_current) {
        for (int axis = 1; axis >= 0; --axis) {  // y first, so the x position stays valid
            if (!graph_current->date_mode[axis]) continue;
            const char want = axis == 0 ? 'x' : 'y';
            const size_t at = def.find(want);
            if (at == std::string::npos) continue;
            // A dated value takes two words, date and time, so its letter gets a '.' behind it:
            // "xy" with a dated x becomes "x.y", which makes column_count 3.
            def.insert(at + 1, ".");
            // tbl_write_curve uses this to put the legend title on column 3 instead of 2.
            if (axis == 0 && at == 0) T.date_shift = 1;
        }
    }
    std::snprintf(T.letters, sizeof T.letters, "%s", def.c_str());
    T.column_count = int32_t(def.size());
    T.state = 1;
    if (!with_definition || T.full_data_set) return;
    if (T.binary) {
        // Raw rows have no room for a "/td" line, so the letters become the default definition
        // instead. The old one is saved just once, so several binary tables in a row still give
        // back the original.
        if (!T.default_def_saved) {
            std::snprintf(T.saved_default_def, sizeof T.saved_default_def, "%.7s", coldef_default_def);
            T.default_def_saved = true;
        }
        std::snprintf(coldef_default_def, sizeof coldef_default_def, "%s", letters ? letters : "");
        return;
    }
    const std::string command = "/td    " + tbl_quote(def.c_str());
    char line[3 * TBL_MAX_COLUMNS + 64];
    std::snprintf(line, sizeof line, "%-26s ;%s\n", command.c_str(), "define the columns");
    put(file, line);
}

void tbl_end_binary() {
    // Does nothing when no definition was replaced, so it may be called after any table.
    if (!T.default_def_saved) return;
    std::snprintf(coldef_default_def, sizeof coldef_default_def, "%s", T.saved_default_def);
    T.default_def_saved = false;
}

bool tbl_write_row(FILE* file, const double* values, int count) {
    if (T.binary) {
        std::vector<float> f(size_t(std::max(count, 0)));
        // Binary rows are narrowed to float; dates stay plain day numbers there.
        for (int i = 0; i < count; ++i) f[size_t(i)] = float(values[i]);
        return write_binary(file, f.data(), count);
    }
    std::vector<std::string> cells;
    for (int i = 0; i < count; ++i) {
        const float v = float(values[i]);
        const char letter = i < int(std::strlen(T.letters)) ? T.letters[i] : 0;
        // Values of magnitude 1e8 or more, and NaN, fail this test and are written as numbers even
        // on a date axis.
        const bool dated = graph_current && !T.full_data_set && std::fabs(v) < 1e8f &&
                           ((letter == 'x' && graph_current->date_mode[0]) ||
                            (letter == 'y' && graph_current->date_mode[1]));
        // The double is passed on, not v: near day 40000 a float steps by 1/256 day, over five
        // minutes, which would spoil the time of day.
        if (dated) add_date_cells(cells, values[i], true, true);
        else cells.push_back(number_text(v));
    }
    emit_cells(file, cells);
    return row_done(file);
}

bool tbl_write_data_row(FILE* file, const float* row, int row_width, const uint8_t* kinds) {
    std::vector<int32_t> all;
    const std::vector<int32_t>* cols = &T.column_selection;
    // With no selection every column is written in stored order; otherwise the selection's own
    // order applies, repeats included.
    if (cols->empty()) {
        for (int i = 0; i < row_width; ++i) all.push_back(i);
        cols = &all;
    }
    if (T.binary) {
        std::vector<float> f;
        // A selected column beyond the row's end is written as missing, so each row keeps the same
        // number of floats.
        for (int32_t c : *cols) f.push_back(c < row_width ? row[c] : DATA_MISSING);
        return write_binary(file, f.data(), int(f.size()));
    }
    std::vector<std::string> cells;
    for (int32_t c : *cols) {
        const float v = c < row_width ? row[c] : DATA_MISSING;
        const int kind = kinds ? kinds[c] : 0;
        // A date or time column holds one of the two, so it takes a single cell here, unlike a
        // dated axis value in tbl_write_row.
        if (kind && date_text_fits(v, kind)) add_date_cells(cells, v, kind == 1, kind == 2);
        else cells.push_back(number_text(v));
    }
    emit_cells(file, cells);
    return row_done(file);
}

// Writes at most five letters and the terminator. columns may be null when just the letters are
// wanted. A negative x or y column is passed on and makes tbl_write_curve use the point counter.
int tbl_output_letters(const CurveRecord* c, char* letters, int* columns) {
    int n = 0;
    const bool polar = graph_current && graph_current->kind == GRAPH_POLAR;
    auto add = [&](char l, int col) {
        letters[n] = l;
        if (columns) columns[n] = col;
        ++n;
    };
    if (is_surface(c)) {
        add('z', c->col_z >= 0 ? c->col_z : 0);
    } else {
        // Polar graphs use t and r, so tbl_begin finds no x or y to mark as a date.
        add(polar ? 't' : 'x', c->col_x);
        add(polar ? 'r' : 'y', c->col_y);
        if (c->col_z >= 0) add('z', c->col_z);
        if (c->col_err1 >= 0) add('e', c->col_err1);
        if (c->col_err2 >= 0) add('e', c->col_err2);
    }
    letters[n] = 0;
    return n;
}

void tbl_set_date_decimals(const CurveRecord* c) {
    const int d = c ? c->decimals : 0;
    // No decimals gives "%1.0f", three give "%0.3f"; the cap of 9 keeps the format short.
    if (d <= 0) std::snprintf(T.date_decimals, sizeof T.date_decimals, "%s", "%1.0f");
    else std::snprintf(T.date_decimals, sizeof T.date_decimals, "%%0.%df", std::min(d, 9));
}

// Extents are ordered low x, low y, high x, high y, hence the step of 2. An x range of 0 to 10
// gives "//cx 0 10".
bool tbl_write_ranges(const CurveRecord* c, FILE* file) {
    char line[128], lo[48], hi[48];
    for (int axis = 0; axis < 2; ++axis) {
        tbl_format_exact(c->extents[axis], lo, sizeof lo);
        tbl_format_exact(c->extents[axis + 2], hi, sizeof hi);
        std::snprintf(line, sizeof line, "//c%c %s %s\n", axis == 0 ? 'x' : 'y', lo, hi);
        put(file, line);
    }
    return T.state >= 0;
}

bool tbl_write_curve(CurveRecord* c, FILE* file, bool with_header) {
    if (!c) return false;
    char letters[TBL_MAX_COLUMNS + 1];
    int columns[TBL_MAX_COLUMNS + 1];
    int count = 0;
    if (T.full_data_set) {
        std::snprintf(letters, sizeof letters, "%s", c->column_def ? c->column_def : "");
    } else {
        count = tbl_output_letters(c, letters, columns);
    }
    // Has to precede the legend line below, which depends on the date_shift set here.
    tbl_begin(file, letters, with_header, TBL_EXACT_FORMAT);
    if (T.full_data_set && c->column_names && !T.binary) {
        std::string names;
        for (const ColumnNameNode* n = c->column_names; n; n = n->next) {
            // Names holding a blank, separator or quote are quoted so that each stays one word.
            names += std::strpbrk(n->name, " \t,;\"'") ? tbl_quote(n->name) : std::string(n->name);
            names += ' ';
        }
        names += '\n';
        put(file, names.c_str());
    }
    if (!T.full_data_set && with_header && c->legend && c->legend[0]) {
        char line[1600];
        std::snprintf(line, sizeof line, "/sa l  %-19s %d ;legend title\n", tbl_quote(c->legend).substr(0, 1500).c_str(),
                      T.date_shift ? 3 : 2);
        put(file, line);
    }
    if (is_surface(c) && !T.binary && with_header) tbl_write_ranges(c, file);
    // Set before the first pass, since the decimals change the length of the time cells being
    // measured.
    tbl_set_date_decimals(c);
    std::vector<uint8_t> kinds(size_t(std::max(c->values_per_row, 1)), 0);
    if (T.full_data_set) {
        if (c->col_date >= 0 && c->col_date < c->values_per_row) kinds[size_t(c->col_date)] = 1;
        if (c->col_time >= 0 && c->col_time < c->values_per_row) kinds[size_t(c->col_time)] = 2;
    }
    // The first pass measures with a null file and the second writes with final widths. Raw rows
    // need no widths, so binary takes one pass.
    const int passes = T.binary ? 1 : 2;
    for (int pass = 0; pass < passes; ++pass) {
        FILE* out = pass + 1 == passes ? file : nullptr;
        // Restarts with each pass but runs on across blocks, so a point has the same number when
        // measured and when written.
        int32_t counter = 0;
        for (DataBlock* b = c->blocks; b; b = b->next) {
            for (int32_t r = 0; r < b->rows; ++r, ++counter) {
                // Checked for every row of both passes. Stopping during the second leaves the rows
                // already written in the file; the false result tells the caller.
                if (poll_user_abort()) {
                    msg_box("Only part of the data set was loaded.");
                    return false;
                }
                const float* row = b->data + size_t(r) * size_t(std::max(c->values_per_row, 1));
                bool ok;
                if (T.full_data_set) {
                    ok = tbl_write_data_row(out, row, c->values_per_row, kinds.data());
                } else {
                    double v[TBL_MAX_COLUMNS];
                    for (int i = 0; i < count; ++i)
                        v[i] = columns[i] >= 0 && columns[i] < c->values_per_row ? double(row[columns[i]])
                                                                                 : double(counter);
                    ok = tbl_write_row(out, v, count);
                }
                if (!ok) return false;
            }
        }
    }
    // With no rows at all this still reports a failed header write.
    return T.state >= 0;
}

float tbl_write_dcon(FILE* file, CurveRecord* c, int mode, double extra) {
    int n = 0;
    // The first zero ends the list: constants 2, 5, 0, 0 give n = 2. Mode -1 then writes "//dcon 2
    // " and returns 5.
    for (int i = 0; i < 4 && c->constants[i] != 0.0f; ++i) n = i + 1;
    const bool count = c->col_err1 < 0 && c->col_err2 < 0 && n != 0;
    // Without constants, or with error columns, nothing is written and 0 is returned; mode 1
    // writes its line regardless, for the sake of extra.
    if (!count && mode != 1) return 0.0f;
    const int written = std::min(mode == -1 ? n - 1 : n, 3);
    std::string line = "//dcon ";
    char text[48];
    for (int i = 0; i < written; ++i) {
        tbl_format_exact(c->constants[i], text, sizeof text);
        line += text;
        line += ' ';
    }
    if (mode == 1) {
        std::snprintf(text, sizeof text, "%g", extra);
        line += text;
    }
    line += '\n';
    put(file, line.c_str());
    return mode == -1 && n > 0 ? c->constants[n - 1] : 0.0f;
}

void tbl_report_failure() { msg_lines(2, "insufficient disk space", "or printer not ready."); }

void tbl_reset() {
    // Must come first: the saved definition lives in T and would be lost by the assignment.
    tbl_end_binary();
    T = TableOutput{};
}
