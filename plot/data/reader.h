// Data-file reader: the one tokenizer of the program, the value and row readers, and the file
// reader that turns text data files (and save, command and profile files) into curves.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

// Buffered input of the reader with a one-character push-back.
struct RdInput {
    FILE* file;
    unsigned char* buf;
    size_t pos, len;
    int pushed;  // -1 none
    bool eof;
    bool error;              // the file could not be read: the end came early
    size_t bytes_since_poll;  // bytes read since the last abort poll
};

struct ReaderState {
    RdInput* input;
    uint8_t at_eol, at_eof;
    uint8_t saw_command;
    uint8_t read_error;
    int32_t line_no;
    int32_t token_len;
    int32_t mode;  // 0 data and command files, 1 data-table numbers, 2 data-table names, 99 sheets
    char quote_char;  // kept apart from the line flags: it is written before they are read
    char* macro_args[52];
    uint8_t binary_mode, inline_binary;
    int32_t binary_rows_limit;
    int32_t values_per_row;  // 0 = a row is a line
    uint8_t end_curve_request;
    uint8_t skip_line, row_continues;
    uint8_t no_sign_split;
    uint8_t multiline_quotes;
    int32_t depth;
    int32_t curves_in_file;
    uint8_t stop_request;  // quit command or user abort during a read
    int32_t end_line;      // "end at line" of the file being read (1 = the end)
};

// Reader settings that the saved settings do not keep (the others, such as the decimal comma,
// the maximum and minimum values per row, quick read, quoted numbers, the ';' rule, the date
// format and automatic column letters, are read from app_settings where they are used).
struct ReaderSettings {
    int32_t values_per_row = 0;  // 0 = a row is a line
    int32_t glued_width = 0;     // 0 = off
    int32_t names_row = 0;       // 0 = none
    uint8_t ignore_text = 0;
    uint8_t vaviduro = 0;
};

// Per-column figures gathered by the quick read for the extent scan.
struct RdColumnStats {
    bool present = false;
    int32_t rows = 0;
    std::vector<float> min, max, min_positive;
};

constexpr int RD_MAX_DEPTH = 4;
constexpr int RD_MAX_VALUES_LIMIT = 1025;

extern ReaderState rd_state;
extern ReaderSettings rd_settings;
extern int32_t (&rd_text_options)[5];    // begin line, end line, every Nth, average M, spare
extern int32_t (&rd_binary_options)[5];  // header, columns, skip C, skip R, average M
extern RdColumnStats& rd_column_stats;
extern char (&rd_last_message)[160];      // the reader's last own message (for the log and tests)
extern int32_t& rd_failure_count;
// Plain numbers of data files (and the quick read's words) are read straight from the input
// buffer: the same values and effects as the tokenizer's read, which reads every token when
// this is off (tests compare the two).
extern bool& rd_buffer_scan;

int rd_read_file(const char* path);
// Run at the end of the outermost read, once its data sets are split and before the redraw
// after the read: returns true when it has drawn what the read changed itself (a remote load
// that updated one curve), false for the usual redraw. Null: always the usual redraw.
extern bool (*rd_outer_read_done)();
int rd_read_row(float* values, int* count);
int rd_read_value(float* value, int* got);
int rd_next_token(char* buffer, int max);
void rd_read_on_off(uint8_t* flag);
void rd_switch_input(FILE* file);
bool rd_in_command_file();
// The save file being read (its first line is the save-file header), or null.
const char* rd_save_file();
// The innermost file being read (names in it are relative to its folder), or null.
const char* rd_current_file();
// Reads from a text in memory instead of a file (clipboard text, dialogs, tests): as rd_read_file.
int rd_read_text(const char* text, size_t len, const char* name);
// Makes the tokenizer return these words first (null-ended list of at most ten).
void rd_set_word_list(const char* const* words);
// End the file being read: sets the reader's end-of-file and read-error flags.
void rd_stop_reading();
// Reads the rest of the current line into the buffer (at most max characters).
void rd_rest_of_line(char* buffer, int max);
// Finishes the data set being read: split into curves and count it.
void rd_end_data_set();
// Raw bytes of the input (binary rows); fewer than n at its end or after a read error.
size_t rd_read_bytes(void* out, size_t n);
// The read format given to each data set of the file being read; setting it also gives it to
// the pending data set when that has no rows yet.
void rd_get_format(int* size, uint8_t* type, int32_t options[5]);
void rd_set_format(int size, uint8_t type, const int32_t options[5]);
// Back to the start-up state (tests).
void rd_reset();

// The value of a number text as a data row reads it (exponent limits and markers included).
float rd_parse_number(const char* text);
