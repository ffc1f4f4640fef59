// Command language: the "//" keyword interpreter. A keyword line sets options and preferences,
// gives the data being read its ranges, names and styles, places graphs, defines macros and
// key macros, and drives a few actions. Keywords that write files, plant commands or leave the
// program need command rights (command_line.h).
#pragma once
#include <cstdint>
#include <string>

#include "plot/data/command_line.h"

// One keyword: its name (the text after "//"), whether it needs command rights at document
// level, and whether it reads its own arguments.
struct CmdKeyword {
    const char* name;
    bool needs_rights;
    bool own_arguments;
    void (*run)(struct CmdKeywordArgs& a);
};

// The arguments of one keyword line: the first two tokens and their integer values.
struct CmdKeywordArgs {
    char* line;     // the keyword line as read ("//name"), lower-cased
    char* first;    // at most 250 characters
    char* second;   // at most 100 characters
    int n, m;
};

// The keywords in their order of comparison (159).
const CmdKeyword* cmd_keyword_table(int* count);

// Values given by keyword lines to components that do not read them yet; each field names
// the component that will take it over.
struct CmdKeywordValues {
    // data-file reader, data constants (dcon): the values, the count and its copy, the marker
    float data_constants[4];
    int32_t constants_count, constants_count_copy;
    uint8_t constants_marker;  // 254 while the read lasts
    // inline binary block (binary): values per row and rows of the last block announced
    int32_t binary_values, binary_rows;
    // column pick list (tdn, pick_cols): 0 none, -1 the data set being read, n curve n; def
    int32_t pick_request;
    uint8_t pick_as_default;
    uint8_t share_previous_data;  // sdat
    // private axes of the data set being read (priv): the attribute words of the last line
    std::string private_axis_words;
    // page layout and printing
    float page_size[2];  // bg: 0 = not given
    int32_t page_line_weight, page_text_size;
    float print_shift[2];
    std::string print_folder;  // pr_dir
    uint8_t clip_print;        // clip_pr
    int32_t print_colour_map_given;
    // contour maps, 2-D curves, marks, cursor
    int32_t max_contours;  // max_conts (35 at least)
    int32_t clip_data, soda;
    uint8_t clamp_option;  // vo
    int32_t cursor_colour;
    uint8_t tic_label_option;  // lad
    uint8_t bare_frames;       // wb, once per run
    uint8_t screen_off;        // scrn
    uint8_t window_flag;       // hdc
    // analysis tools
    uint8_t histogram_1d, spline_even_x, no_save_question, equations_as_text, no_chi;
    int32_t fit_iterations;  // udf_its
    uint8_t table_comma_paste, table_no_td_line;
    uint8_t text_attr_prompt;  // qattr
    uint8_t paste_kind;        // note 1, line 2, title 4
    // digit tags and selection
    uint8_t tag_bind, tag_always;
    std::string select_legend;  // sel_leg
    // digitizing (dig): options and the file, opened by point picking
    std::string dig_options, dig_file;
    int32_t quit_key;
    // remote control (ret, run_file)
    uint8_t remote_mode;
    std::string return_window;
    // main window (wpos)
    int32_t window_rect[4];
    uint8_t window_rect_given;
};
extern CmdKeywordValues cmd_keyword_values;

// The stored equation lists of the curve-fit and transform dialogs (at most 20 entries, the
// last " |cancel"); null-ended.
extern char* cmd_fit_equations[21];
extern char* cmd_xform_equations[21];

// Interprets one keyword line ("//name"); the line is lower-cased in place.
void cmd_run_keyword(char* line);
// The end of the outermost read: the data-constants marker is dropped.
void cmd_keywords_read_ended();

void cmd_keywords_reset();  // test support
