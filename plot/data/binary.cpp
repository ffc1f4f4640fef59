// Binary data files and the data-format choice: the binary reading paths of the reader (whole
// rows and value by value, which give the same values), inline "//binary" blocks, and the
// "data file format:" menu with the options of each format.
#include "plot/data/binary.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plot/data/reader.h"
#include "plot/graph/graph.h"
#include "plot/kernel/trace.h"
#include "plot/platform/win_dialog.h"
#include "plot/render/curve_style.h"
#include "plot/shell/messages.h"
#include "plot/shell/prompts.h"
#include "plot/shell/settings.h"

namespace {

// One object holds the reading state and the menu entries, so bin_reset restores both by assigning
// a fresh one in place, and the references published below stay valid.
struct BinState {
    BinLayout layout;
    int32_t rows_read = 0;
    bool force_value_path = false;
    // The inline block being read: its rows, date columns and the format to go back to.
    int32_t block_rows = 0;
    bool block_dates = false;
    int32_t block_date_col = -1, block_time_col = -1;
    int saved_size = 0;
    uint8_t saved_type = 0;
    int32_t saved_options[5] = {1, 1, 1, 1, 0};
    int32_t saved_values_per_row = 0;
    std::vector<unsigned char> row_bytes;  // the fast path's row buffer
    // The format menu's entries.
    std::vector<std::string> entries;
    // These pointers refer to the characters of the strings in entries, so they go stale as soon
    // as entries is changed.
    std::vector<const char*> entry_list;
} bin_state;

ReaderState& S = rd_state;

constexpr int32_t kOptionMax = 2147483647;  // option values are 32-bit

// The setting is forced into 1 to RD_MAX_VALUES_LIMIT, and both file formats and inline blocks are
// checked against the result.
int row_limit() { return std::clamp(app_settings.max_columns, 1, RD_MAX_VALUES_LIMIT); }

void refuse(const char* text) {
    trace_printf("%s\n", text);
    std::snprintf(rd_last_message, sizeof rd_last_message, "%s", text);
    msg_box(text);
}

// Reads away n bytes of a gap; false when the data ended inside it.
bool skip_bytes(int32_t n) {
    unsigned char scrap[40];
    // A gap of 100 bytes is read as 40, 40 and 20; a gap of zero reads nothing and succeeds.
    while (n > 0) {
        const size_t piece = size_t(std::min<int32_t>(n, int32_t(sizeof scrap)));
        if (rd_read_bytes(scrap, piece) != piece) return false;
        n -= int32_t(piece);
    }
    return true;
}

// Builds the number from the highest byte down, so the result does not depend on the machine's
// byte order: bytes 01 02 give 0x0201, which is 513.
uint64_t little_endian(const unsigned char* b, int size) {
    uint64_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | b[i];
    return v;
}

// The data ended: a binary file ends; an inline block that ends early ends the file too.
int data_ended() {
    S.at_eof = 1;
    S.at_eol = 1;
    return -1;
}

// After a row: the row limit of an inline block returns the reader to text; the `bin_pts`
// limit ends a binary file.
void row_done() {
    // The count includes the row just read, so a block of 3 rows ends right after its third row
    // and not on a fourth call.
    ++bin_state.rows_read;
    if (S.inline_binary) {
        if (bin_state.rows_read >= bin_state.block_rows) bin_end();
    } else if (S.binary_rows_limit > 0 && bin_state.rows_read >= S.binary_rows_limit) {
        S.at_eof = 1;
        S.at_eol = 1;
    }
}

// The first row of an inline block: its data set takes the block's format and date columns.
void start_block_set() {
    if (!cstyle_pending_curve && !cstyle_new_curve_record()) return;
    // The slots are header bytes, columns, gap after a value, gap after a row and averaging; an
    // inline block is packed, so it sets just the column count.
    const int32_t options[5] = {0, bin_state.layout.columns, 0, 0, 0};
    rd_set_format(4, 'f', options);
    if (bin_state.block_dates) {
        // A date or time column the block's rows do not hold is none: later passes index rows by it.
        const auto in_row = [](int32_t col) { return col >= 0 && col < bin_state.layout.columns ? col : -1; };
        // With 3 columns, a date column of 2 is kept and one of 3 becomes -1.
        cstyle_pending_curve->col_date = in_row(bin_state.block_date_col);
        cstyle_pending_curve->col_time = in_row(bin_state.block_time_col);
    }
}

// Reads the row in one piece and decodes column i at offset i * size. The results of bin_decode
// can be ignored because bin_read_row sends no value wider than 4 bytes here, and those are never
// too large. The caller's array must hold L.columns floats.
int read_row_whole(float* values) {
    const BinLayout& L = bin_state.layout;
    const size_t bytes = size_t(L.size) * size_t(L.columns);
    bin_state.row_bytes.resize(bytes);
    unsigned char* b = bin_state.row_bytes.data();
    // A row cut short by the end of the data is dropped whole; nothing has been decoded yet.
    if (rd_read_bytes(b, bytes) != bytes) return data_ended();
    for (int i = 0; i < L.columns; ++i) bin_decode(b + size_t(i) * size_t(L.size), L.size, L.type, &values[i]);
    skip_bytes(L.skip_row);  // a row read whole is kept even when the file ends in its gap
    // Must follow the decoding, since the last row of an inline block makes bin_end empty the row
    // buffer.
    row_done();
    return L.columns;
}

// Returns the column count, 0 for a row to be dropped, or -1 when the data ended inside the row.
int read_row_by_values(float* values) {
    const BinLayout& L = bin_state.layout;
    bool too_large = false;
    for (int i = 0; i < L.columns; ++i) {
        int got = 0;
        // A value that is too large does not stop the loop: the rest of the row must still be
        // consumed, or the next row would start in the middle of this one.
        if (bin_read_value(&values[i], &got) == BIN_TOO_LARGE) too_large = true;
        if (!got) return data_ended();
    }
    skip_bytes(L.skip_row);
    // Dropped rows count too, so a limit of 10 with one row dropped delivers 9.
    row_done();
    return too_large ? 0 : L.columns;
}

}  // namespace

BinLayout& bin_layout = bin_state.layout;
int32_t& bin_rows_read = bin_state.rows_read;
bool& bin_force_value_path = bin_state.force_value_path;

// bin_decode relies on these sizes: its shift is 64 - 8 * size, and bin_read_value holds a value
// in 8 bytes.
bool bin_format_ok(int size, char type) {
    if (type == 'f') return size == 4 || size == 8;
    return (type == 'i' || type == 'u') && (size == 1 || size == 2 || size == 4 || size == 8);
}

// The size and type must have passed bin_format_ok, and bytes must hold at least size bytes.
// Values that are not finite become DATA_MISSING and still count as read; BIN_TOO_LARGE can come
// from 8-byte floats alone.
int bin_decode(const unsigned char* bytes, int size, char type, float* out) {
    const uint64_t raw = little_endian(bytes, size);
    if (type == 'f' && size == 4) {
        const uint32_t bits = uint32_t(raw);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        *out = std::isfinite(f) ? f : DATA_MISSING;
        return BIN_VALUE;
    }
    if (type == 'f') {
        double d;
        std::memcpy(&d, &raw, sizeof d);
        if (!std::isfinite(d)) {
            *out = DATA_MISSING;
            return BIN_VALUE;
        }
        const double m = std::fabs(d);
        // Flushing tiny values to zero keeps the result out of the float's subnormal range: 1e-40
        // gives 0.
        if (m < 1e-35) {
            *out = 0.0f;
            return BIN_VALUE;
        }
        if (m > 1e35) {
            // The marks of missing values and infinities are kept; other huge values drop the row.
            const float f = m <= double(FLT_MAX) ? float(d) : 0.0f;
            // The marks are compared after narrowing to float, the form in which they are stored.
            // A double beyond FLT_MAX is not converted, as that conversion would be undefined.
            if (f == DATA_MISSING || f == DATA_INF_PLUS || f == DATA_INF_MINUS) {
                *out = f;
                return BIN_VALUE;
            }
            *out = DATA_MISSING;
            return BIN_TOO_LARGE;
        }
        *out = float(d);
        return BIN_VALUE;
    }
    // A float has 24 significant bits, so large integers are rounded: 16777217 is stored as
    // 16777216.
    if (type == 'u') {
        *out = float(raw);
        return BIN_VALUE;
    }
    // Signed: sign-extend from the field's width.
    const int shift = 64 - 8 * size;
    // The shift left puts the field's sign bit in bit 63 and the arithmetic shift right copies it
    // down. For one byte 0xFF the shift is 56 and the result is -1; for 8 bytes it is 0 and
    // nothing changes.
    const int64_t v = int64_t(raw << shift) >> shift;
    *out = float(v);
    return BIN_VALUE;
}

// bin_begin_file takes its arguments unchecked, so a format has to pass here first. The first rule
// broken is reported and ends the check.
bool bin_check_format(int size, char type, const int32_t options[5]) {
    char text[160];
    if (options[1] <= 0) {
        refuse("For binary files, \"data columns\" must be > 0.");
        return false;
    }
    if (options[1] > row_limit()) {
        std::snprintf(text, sizeof text, "For binary files, \"data columns\" must be at most %d.", row_limit());
        refuse(text);
        return false;
    }
    if (!bin_format_ok(size, type)) {
        // A zero type is printed as a blank, because a zero character would cut the message short.
        std::snprintf(text, sizeof text, "Unknown binary format %d%c.", size, type ? type : ' ');
        refuse(text);
        return false;
    }
    if (options[0] < 0 || options[2] < 0 || options[3] < 0) {
        refuse("Binary read options must not be negative.");
        return false;
    }
    return true;
}

// The reader must stand at the start of the file, since the header bytes are counted from the
// current position.
void bin_begin_file(int size, char type, const int32_t options[5]) {
    bin_state.layout = BinLayout{size, type, options[1], options[2], options[3]};
    bin_state.rows_read = 0;
    S.binary_mode = 1;
    // With this flag clear, row_done applies the `bin_pts` limit instead of a block's row count.
    S.inline_binary = 0;
    S.values_per_row = options[1];
    // A file that ends inside its header is marked as ended at once, before a row is asked for.
    if (!skip_bytes(options[0])) data_ended();
}

void bin_end() {
    // This test has to come before the flags are cleared below; for a whole binary file there is
    // no earlier format to restore.
    if (S.inline_binary) {
        // Back to text: the rows that follow are a new data set in the file's own format.
        S.values_per_row = 0;
        S.saw_command = 1;
        S.end_curve_request = 1;
        rd_set_format(bin_state.saved_size, bin_state.saved_type, bin_state.saved_options);
        // Written after rd_set_format, so the saved count is the one that stands.
        S.values_per_row = bin_state.saved_values_per_row;
    }
    S.binary_mode = 0;
    S.inline_binary = 0;
    bin_state.block_rows = 0;
    bin_state.block_dates = false;
    bin_state.row_bytes.clear();
    bin_state.row_bytes.shrink_to_fit();
}

// At the end of the data the result is also BIN_VALUE, so callers must look at got before they use
// the value.
int bin_read_value(float* value, int* got) {
    const BinLayout& L = bin_state.layout;
    unsigned char b[8];
    *got = 0;
    // The size test keeps the read inside the 8-byte buffer and treats an unset layout as the end
    // of the data.
    if (L.size <= 0 || L.size > 8 || rd_read_bytes(b, size_t(L.size)) != size_t(L.size)) {
        data_ended();
        return BIN_VALUE;
    }
    const int result = bin_decode(b, L.size, L.type, value);
    *got = 1;
    // A value whose following gap is cut short still counts, so a last row without its trailing
    // gap is kept; the flags set here mark the end.
    if (!skip_bytes(L.skip_value)) data_ended();
    return result;
}

// Returns the number of values, 0 for a row dropped because of a value that is too large, or -1
// outside binary mode and at the end of the data.
int bin_read_row(float* values, bool fixed) {
    if (!S.binary_mode) return -1;
    // rd_begin_binary_block merely requests the end of the curve before the block, so the format
    // is set here, on the record pending when the first row is read.
    if (S.inline_binary && bin_state.rows_read == 0) start_block_set();
    const BinLayout& L = bin_state.layout;
    // The whole-row path needs values without gaps between them and of at most 4 bytes; 8-byte
    // values go one by one because a float among them can drop the row.
    if (fixed && L.size <= 4 && L.skip_value == 0 && !bin_state.force_value_path) return read_row_whole(values);
    return read_row_by_values(values);
}

void rd_begin_binary_block(int values_per_row, int rows) {
    S.saw_command = 0;
    char word[40] = "";
    rd_next_token(word, 38);
    bin_state.block_dates = std::strcmp(word, "-date") == 0;
    // After "-date" come three numbers: the date column, the time column and the base day, which
    // goes to the current graph if there is one.
    if (bin_state.block_dates) {
        char n[40];
        rd_next_token(n, 38);
        bin_state.block_date_col = std::atoi(n);
        rd_next_token(n, 38);
        bin_state.block_time_col = std::atoi(n);
        rd_next_token(n, 38);
        if (graph_current) graph_current->base_day = std::atoi(n);
    }
    // Checked before the format is saved or the reader switched, so a refused block leaves the
    // reader in text mode.
    if (values_per_row <= 0 || values_per_row > row_limit() || rows <= 0) {
        char text[120];
        std::snprintf(text, sizeof text, "Binary block of %d rows of %d values refused.", rows, values_per_row);
        refuse(text);
        rd_stop_reading();  // the raw bytes cannot be told from text: the file ends here
        return;
    }
    // The format and the row width must be saved before the width is overwritten below; bin_end
    // puts them back.
    rd_get_format(&bin_state.saved_size, &bin_state.saved_type, bin_state.saved_options);
    bin_state.saved_values_per_row = S.values_per_row;
    S.end_curve_request = 1;
    S.inline_binary = 1;
    S.binary_mode = 1;
    S.values_per_row = values_per_row;
    bin_state.block_rows = rows;
    bin_state.rows_read = 0;
    // Blocks are 4-byte floats without gaps, so 100 rows of 3 values take 1200 bytes.
    bin_state.layout = BinLayout{4, 'f', values_per_row, 0, 0};
}

// A negative limit becomes 0, which row_done takes as no limit.
void bin_set_row_limit(int32_t rows) { S.binary_rows_limit = std::max(0, rows); }

// ---- the data-format choice ----

namespace {

struct FormatEntry {
    int size;
    char type;
    const char* word;
};
// The table's order is the menu's order. Size and letter form the menu key, such as "4f", which
// dfmt_ask_format_options parses back; the entries are the same ten pairs that bin_format_ok
// accepts.
constexpr FormatEntry kBinaryFormats[] = {{1, 'i', "int"},      {2, 'i', "int"},      {4, 'i', "int"},
                                          {8, 'i', "int"},      {1, 'u', "unsigned"}, {2, 'u', "unsigned"},
                                          {4, 'u', "unsigned"}, {8, 'u', "unsigned"}, {4, 'f', "float"},
                                          {8, 'f', "float"}};

// The result is still null when no record could be created, so callers must test it.
CurveRecord* pending() {
    if (!cstyle_pending_curve) cstyle_new_curve_record();
    return cstyle_pending_curve;
}

int32_t clamp_option(double v, int32_t minimum) {
    // The negated comparison also catches NaN. So "nan" gives the minimum, 2.9 gives 2, and 1e12
    // stops at kOptionMax instead of overflowing the conversion.
    if (!(v >= double(minimum))) return minimum;
    return v >= double(kOptionMax) ? kOptionMax : int32_t(v);
}

// Asks one option's value with a whole-number spinner; false when cancelled.
bool ask_option_value(const char* label, int32_t* value, int32_t minimum, int kind_of_prompt) {
    static const char* const every_nth[] = {"1 |every pt", "2 |every other", "4 |every 4th", "10|every 10th", " |cancel",
                                            nullptr};
    static const char* const cancel_only[] = {" |cancel", nullptr};
    char prompt[80];
    std::string clean;
    for (const char* p = label; *p; ++p)
        if (*p != '&') clean += *p;
    const char* hint = kind_of_prompt == 1 ? " (1=top)" : kind_of_prompt == 2 ? " (1=end)" : "";
    std::snprintf(prompt, sizeof prompt, "%s%s:", clean.c_str(), hint);
    char answer[32];
    std::snprintf(answer, sizeof answer, "%d", int(*value));
    ask_set_spinner(1, float(*value), 1.0f, float(minimum), 1e10f, 0, ASK_SPIN_INTEGER | ASK_SPIN_KEEP_INITIAL);
    if (!ask_choice(prompt, answer, 31, kind_of_prompt == 3 ? every_nth : cancel_only, ASK_KIND_DIALOG)) return false;
    // An empty answer counts as a cancel and leaves the value as it was.
    if (!answer[0]) return false;
    *value = clamp_option(std::strtod(answer, nullptr), minimum);
    return true;
}

// The options loop of a text (size -1) or binary format.
void edit_options(bool text) {
    static const char* const text_labels[] = {"&begin at line", "&end at line", "&read every Nth row",
                                              "&avg every M rows"};
    static const char* const binary_labels[] = {"&header bytes", "data &columns", "&skip C bytes between columns",
                                                "skip &R bytes between rows", "&avg every M rows"};
    // The position of a key is also the index of its label and option: r is index 2 for text but
    // index 3 for binary.
    const char* keys = text ? "bera" : "hcsra";
    int32_t* options = text ? rd_text_options : rd_binary_options;
    const int count = text ? 4 : 5;
    for (int guard = 0; guard < 1000; ++guard) {
        char entries[6][64];
        // Both formats fill at most 7 slots: the entries, the cancel line and the closing null.
        const char* list[8];
        int n = 0;
        for (int i = 0; i < count; ++i) {
            const char* label = text ? text_labels[i] : binary_labels[i];
            if (text && i == 1 && options[1] < 2) std::snprintf(entries[n], 64, "%c|%s (end)", keys[i], label);
            else std::snprintf(entries[n], 64, "%c|%s (%d)", keys[i], label, int(options[i]));
            list[n] = entries[n];
            ++n;
        }
        if (text) {
            std::snprintf(entries[n], 64, "i|&ignore text  ");
            // The last of the entry's trailing blanks is the place for the mark.
            fdlg_mark_choice(entries[n] + std::strlen(entries[n]) - 1, rd_settings.ignore_text);
            list[n] = entries[n];
            ++n;
        }
        list[n++] = " |cancel";
        list[n] = nullptr;
        char answer[8] = "";
        // Options are edited in place, so cancelling here keeps the changes made in earlier
        // rounds.
        if (!ask_choice("select option:", answer, 7, list, ASK_KIND_POPUP) || !answer[0] || answer[0] == ' ') return;
        const char key = char(std::tolower(static_cast<unsigned char>(answer[0])));
        if (text && key == 'i') {
            rd_settings.ignore_text = !rd_settings.ignore_text;
            continue;
        }
        const char* at = std::strchr(keys, key);
        if (!at) return;
        const int i = int(at - keys);
        // Text options count from 1. Of the binary ones just the averaging does, as header and
        // gaps may be 0; a column count of 0 is left for bin_check_format to refuse.
        const int32_t minimum = text ? 1 : (i == 4 ? 1 : 0);
        const int kind = text ? (i == 0 ? 1 : i == 1 ? 2 : i == 2 ? 3 : 0) : 0;
        if (!ask_option_value(text ? text_labels[i] : binary_labels[i], &options[i], minimum, kind)) return;
        if (text && options[i] < 1) options[i] = 1;
    }
}

}  // namespace

// The pointer is to the character to overwrite, normally the entry's last, and not to the start of
// the entry.
void fdlg_mark_choice(char* entry, int on) {
    if (entry) *entry = on ? '@' : ' ';
}

// The returned list points into bin_state and is valid until the next call or bin_reset. A buffer
// passed as list must be large enough for the entries, as no size is given.
const char* const* dfmt_build_format_list(char* list, HWND dialog, int control) {
    const CurveRecord* p = cstyle_pending_curve;
    const int size = p ? p->value_size : -1;
    const char type = p ? char(p->value_type) : 0;
    std::vector<std::string>& e = bin_state.entries;
    e.clear();
    char text[64];
    std::snprintf(text, sizeof text, "a |%s ", "ascii, wk1, xls");
    e.emplace_back(text);
    if (size < 0 || (size == 0 && !rd_settings.vaviduro)) fdlg_mark_choice(&e.back().back(), 1);
    for (const FormatEntry& f : kBinaryFormats) {
        std::snprintf(text, sizeof text, "%d%c|binary: %d byte %s ", f.size, f.type, f.size, f.word);
        e.emplace_back(text);
        if (size == f.size && type == f.type) fdlg_mark_choice(&e.back().back(), 1);
    }
    std::snprintf(text, sizeof text, "g |%s file ", "Vaviduro");
    e.emplace_back(text);
    if (rd_settings.vaviduro) fdlg_mark_choice(&e.back().back(), 1);
    e.emplace_back(" |cancel");
    bin_state.entry_list.clear();
    // Pointers are taken after the last entry is added, because a growing vector may move its
    // strings.
    for (const std::string& s : e) bin_state.entry_list.push_back(s.c_str());
    bin_state.entry_list.push_back(nullptr);
    if (list) {
        // The entries are stored back to back, each with its closing zero, and one more zero ends
        // the list.
        size_t used = 0;
        for (const std::string& s : e) {
            std::memcpy(list + used, s.c_str(), s.size() + 1);
            used += s.size() + 1;
        }
        list[used] = 0;
    }
    if (dialog) {
        SendDlgItemMessage(dialog, control, CB_RESETCONTENT, 0, 0);
        // Stops before the last entry, the cancel line, which has no place in a combo box.
        for (size_t i = 0; i + 1 < e.size(); ++i) {
            std::string label = e[i].substr(e[i].find('|') + 1);
            while (!label.empty() && (label.back() == ' ' || label.back() == '@')) label.pop_back();
            const LRESULT at = SendDlgItemMessage(dialog, control, CB_ADDSTRING, 0, LPARAM(label.c_str()));
            // The two key characters are packed low byte first: "4f" gives 0x6634.
            const LPARAM keys = LPARAM(uint8_t(e[i][0])) | (LPARAM(uint8_t(e[i][1])) << 8);
            SendDlgItemMessage(dialog, control, CB_SETITEMDATA, WPARAM(at), keys);
            if (e[i].back() == '@') SendDlgItemMessage(dialog, control, CB_SETCURSEL, WPARAM(at), 0);
        }
    }
    return bin_state.entry_list.data();
}

// Returns 1 when a format was chosen and 0 when the choice was cancelled or not known. A preset
// skips the menu, but the options are still asked for text and binary formats.
int dfmt_ask_format_options(HWND dialog, const char* preset) {
    char answer[8] = "";
    if (preset && preset[0]) {
        std::snprintf(answer, sizeof answer, "%.2s", preset);
    } else {
        const char* const* list = dfmt_build_format_list(nullptr, dialog, 0);
        if (!ask_choice("data file format:", answer, 2, list, ASK_KIND_POPUP) || !answer[0] || answer[0] == ' ')
            return 0;
    }
    CurveRecord* p = pending();
    if (!p) return 0;
    const char first = char(std::tolower(static_cast<unsigned char>(answer[0])));
    if (first == 'a') {
        rd_settings.vaviduro = 0;
        p->value_size = -1;
        p->value_type = rd_settings.ignore_text;
        edit_options(true);
        // Stored again because the options menu can switch ignore_text.
        p->value_type = rd_settings.ignore_text;
        return 1;
    }
    if (first == 'g') {
        p->value_size = 0;
        rd_settings.vaviduro = 1;
        return 1;
    }
    const int size = std::atoi(answer);
    const char* letter = answer;
    while (*letter >= '0' && *letter <= '9') ++letter;
    // "4f" gives size 4 and type f; a bare "4" keeps the type of the pending record.
    const char type = *letter ? char(std::tolower(static_cast<unsigned char>(*letter))) : char(p->value_type);
    // Letters other than i, u and f are read as i. The x replaces a zero type because strchr would
    // find the string's closing zero and accept it.
    if (!bin_format_ok(size, std::strchr("iuf", type ? type : 'x') ? type : 'i')) {
        trace_printf("data file format not known: %s\n", answer);
        return 0;
    }
    // The settings are changed after the check, so an unknown format leaves them as they were.
    rd_settings.vaviduro = 0;
    p->value_size = int8_t(size);
    p->value_type = uint8_t(std::strchr("iuf", type ? type : 'x') ? type : 'i');
    edit_options(false);
    return 1;
}

void bin_reset() { bin_state = BinState{}; }
