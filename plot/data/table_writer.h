// Table writer: numbers written as a text data file that the data-file reader reads back (save
// files, tool results, clipboard copies), or as raw float32 rows in binary mode.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct CurveRecord;

constexpr int TBL_WIDTH_SLOTS = 100;  // columns whose width is measured; later ones use 5
constexpr int TBL_MAX_COLUMNS = 320;
// The number format of tables: numbers in it are written so they read back exactly.
inline constexpr const char* TBL_EXACT_FORMAT = "%1.8g ";

struct TableOutput {
    char letters[TBL_MAX_COLUMNS + 1] = "";  // definition letters of the written columns
    int32_t column_count = 0;                // letters, plus one per two-word date column
    char number_format[16] = "%1.8g ";
    uint8_t widths[TBL_WIDTH_SLOTS] = {};
    uint8_t binary = 0;         // rows as raw 4-byte floats
    int32_t state = 0;          // 1 while writing works, -1 after a failed write
    uint8_t full_data_set = 0;  // every column of a curve's data set
    uint8_t date_shift = 0;     // 1: the first column is a date written as two words
    std::vector<int32_t> column_selection;  // data-set columns to write (empty: all)
    char date_decimals[16] = "%1.0f";
    char saved_default_def[8] = "";  // the default definition while binary mode replaced it
    bool default_def_saved = false;
};

extern TableOutput& tbl_output;

// The text of a value that reads back to the same float: the shortest of "%1.8g" and "%1.9g"
// that does, else a positional form the reader's exponent limits leave alone; markers are
// "//m", "//inf+" and "//inf-". No trailing blank. Returns the length.
int tbl_format_exact(float value, char* out, int max);

// A text between quotes that reads back whole: double quotes, single quotes when the text holds
// a double quote, and quoted pieces joined by '+' when it holds both.
std::string tbl_quote(const char* text);

// Starts a table: resets the widths and, with the definition line, writes "/td" (outside
// binary and full-data-set mode).
void tbl_begin(FILE* file, const char* letters, bool with_definition, const char* number_format);
// Writes one row (measures the widths only with a null file); false once a write failed.
bool tbl_write_row(FILE* file, const double* values, int count);
// One row of a data set (full-data-set mode): every column, or the selected ones. kinds
// (optional) gives per data-set column 1 for a date, 2 for a time of day.
bool tbl_write_data_row(FILE* file, const float* row, int row_width, const uint8_t* kinds);
// Writes one curve as a table; false when a write failed or the user stopped it.
bool tbl_write_curve(CurveRecord* curve, FILE* file, bool with_header);
// The "//cx" and "//cy" lines of a surface curve.
bool tbl_write_ranges(const CurveRecord* curve, FILE* file);
// The letters of a curve's written columns and the row index of each (-1 the point counter).
int tbl_output_letters(const CurveRecord* curve, char* letters, int* columns);
void tbl_set_date_decimals(const CurveRecord* curve);
// The "//dcon" line; mode -1 writes all but the last constant and returns it.
float tbl_write_dcon(FILE* file, CurveRecord* curve, int mode, double extra);
// Gives back the default column definition that binary mode replaced.
void tbl_end_binary();
// Shows the failed-write message.
void tbl_report_failure();
void tbl_reset();
