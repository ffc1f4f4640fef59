// Binary data files: rows of raw little-endian integers or floats after a header, with gaps
// after values and rows; inline binary blocks inside text files; the data-format choice.
#pragma once
#include <cstdint>

#include "plot/platform/win_types.h"

// The layout of the binary rows being read.
struct BinLayout {
    int32_t size = 0;        // bytes per value: 1, 2, 4 or 8
    char type = 'i';         // 'i' signed integer, 'u' unsigned integer, 'f' float
    int32_t columns = 0;     // values per row
    int32_t skip_value = 0;  // bytes after every value
    int32_t skip_row = 0;    // bytes after every row
};

extern BinLayout& bin_layout;
extern int32_t& bin_rows_read;       // rows read since the binary read began
extern bool& bin_force_value_path;   // test support: every row through the per-value path

// What decoding one field gives.
constexpr int BIN_VALUE = 0, BIN_TOO_LARGE = 1;

// True for a format the reader takes: 1, 2, 4 or 8-byte 'i' or 'u'; 4 or 8-byte 'f'.
bool bin_format_ok(int size, char type);
// Decodes one little-endian field. Integers convert to float (8-byte ones as integers);
// 4-byte floats are taken bit for bit; 8-byte floats are narrowed: below 1e-35 in magnitude
// they become 0, above 1e35 the value is too large (the row is dropped) unless it narrows to
// a missing or infinity mark. Non-finite values become the missing value.
int bin_decode(const unsigned char* bytes, int size, char type, float* out);

// False (with a message) when a binary format cannot be read with these read options: no
// data columns, more columns than a row holds, an unknown format, a negative gap.
bool bin_check_format(int size, char type, const int32_t options[5]);
// Starts the binary read of a checked format: skips the header and sets binary mode.
void bin_begin_file(int size, char type, const int32_t options[5]);
// Leaves binary mode (end of the file or of an inline block).
void bin_end();
// One value of the per-value path (rd_read_value in binary mode); *got is 0 at the end.
// Returns BIN_TOO_LARGE for a value that drops its row.
int bin_read_value(float* value, int* got);
// One row: through the fast path when `fixed` (the column count is fixed) allows it, else
// value by value with the gaps. Returns the values stored (0 for a dropped row) or -1 at the
// end of the binary data.
int bin_read_row(float* values, bool fixed);

// The `binary` keyword: an inline block of `rows` rows of `values_per_row` 4-byte floats
// follows the line end of the keyword's line.
void rd_begin_binary_block(int values_per_row, int rows);
// The `bin_pts` keyword: binary reading ends after this many rows (0 = no limit).
void bin_set_row_limit(int32_t rows);

// The "data file format:" menu and the options of the chosen format. A preset answer skips
// the menu. Returns 1 when a format was chosen.
int dfmt_ask_format_options(HWND dialog, const char* preset);
// The format entries ("key|label " each, the current one marked) as a null-ended list; with
// a dialog the combo box `control` is filled too (each item carries its two key characters).
const char* const* dfmt_build_format_list(char* list, HWND dialog, int control);
// Sets the character an entry pointer points at to an at sign (on) or a blank.
void fdlg_mark_choice(char* entry, int on);

void bin_reset();  // test support
