// Column definitions: the letters that say which file columns make which curves, the split of a
// data set into curves, column names, per-column styles and the Define columns command.
#pragma once
#include <cstdint>

struct CurveRecord;

constexpr int COLDEF_MAX_LETTERS = 300;
constexpr int COLDEF_NAME_MAX = 20;
constexpr int32_t COLDEF_KEY_ALL = -2;
constexpr int32_t COLDEF_KEY_USED = -10;

// Positions (in the definition) of the current group's columns; -1 none.
struct ColumnSplitState {
    int32_t x, y, z, colour, err1, err2, scan;
    bool started;
};

struct ColumnNameNode {
    int32_t column;  // 1-based
    char letter;     // 0 = none
    char name[COLDEF_NAME_MAX + 1];
    ColumnNameNode* next;
};

struct ColumnStyleNode {
    int32_t style;  // -1 = not given
    int8_t line_weight;
    uint8_t flags;  // bit i: the i-th letter of "CMDBXY"
    uint8_t flags_given;
    uint8_t mark_char;
    uint8_t custom[3];  // mark, dash, colour of a custom style
    int32_t mark_every;
    int8_t axes_x, axes_y;  // 0 main, 1 alternate, -10 - n private n; -1 (255) not given
    // Private-axis settings for x and y, moved into the curve's private axes when applied.
    char* priv_title[2];
    uint8_t priv_linear[2];
    uint8_t priv_given[2];
    float priv_range[2][2];
    int32_t key;   // column number - 2; -2 all columns; -10 used
    char* legend;  // owned
    ColumnStyleNode* next;
};

extern ColumnSplitState coldef_state;
// The default definition ("def_str"), lower case; empty = the built-in rules.
extern char coldef_default_def[COLDEF_MAX_LETTERS + 1];
// Current key of the column-style keywords of the data set being read.
extern int32_t coldef_current_key;
// Mode of keeping styles when columns are redefined (the sv_cols keyword).
extern int32_t coldef_keep_mode;

void coldef_split_data_set();
int coldef_define_columns(int mode, const char* text);
// Makes *slot (a definition owned by a curve) hold at least `columns` letters.
void coldef_default_definition(char** slot, int columns);
bool coldef_next_group(const char* definition, int columns);
ColumnStyleNode* coldef_set_column_style(const char* first, const char* second, int type);
bool coldef_apply_column_style(int32_t key, CurveRecord* curve);
ColumnStyleNode* coldef_find_style_node(int32_t key);
void coldef_free_style_nodes(ColumnStyleNode* first);
void coldef_keep_curve_style(const CurveRecord* curve, CurveRecord* target, int what);
void coldef_add_column_name(const char* text, CurveRecord* curve);
void coldef_free_column_names(CurveRecord* curve);
const ColumnNameNode* coldef_find_value_column_name(const CurveRecord* curve);
int coldef_read_names_row(const char* path, int columns);
int coldef_ask_definition(const char* prompt, char* buffer, int columns);
void coldef_ignore_curve_column(CurveRecord* curve, int keep_style, int spare, int refresh);
// The value column of a curve: the later of its x and y columns.
int coldef_value_column(const CurveRecord* curve);
ColumnNameNode* coldef_copy_names(const ColumnNameNode* first);
ColumnStyleNode* coldef_copy_styles(const ColumnStyleNode* first);
void coldef_reset();

