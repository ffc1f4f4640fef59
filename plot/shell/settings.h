// The saved settings: the SettingsBlock (window rectangles, dialog positions and the values of
// the preference pages) with its compiled-in defaults, and the settings file qmw32.inn that
// holds it between runs (magic, length, the 648 bytes of the block, the data-folder tail).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "plot/platform/win_types.h"

// The comments give each field's offset in the block (in qmw32.inn it lies 8 bytes further
// on). Integers are int32, floats IEEE single, bytes unsigned. spare_* bytes are kept and
// written back as read.
struct SettingsBlock {
    RECT main_window = {0, 0, 0, 0};             // 0: restored rectangle; left 0 = not set
    RECT table_window = {50, 40, 490, 380};      // 16
    RECT help_window = {250, 140, 500, 430};     // 32
    POINT float_tics_dialog_pos = {0, 0};        // 48
    POINT axis_setup_pos = {0, 0};               // 56
    POINT data_style_pos = {0, 0};               // 64
    BYTE main_size_type = 0;                     // 72: 2 = maximised
    BYTE help_table_size_type = 0;               // 73
    BYTE table_option_74 = 8;                    // 74
    BYTE float_tics_option = 1;                  // 75
    BYTE windows_menu = 1;                       // 76: 1 standard menu, 0 the program's own
    BYTE table_option_77 = 8;                    // 77
    BYTE help_auto_update = 0;                   // 78
    BYTE spare_79[1] = {};                       // 79
    float arrow_size = 1.0f;                     // 80
    BYTE arrow_closed = 0;                       // 84
    BYTE arrow_fill = 0;                         // 85: 1 line colour, 2 white, 0 none
    BYTE arrow_angle = 17;                       // 86: degrees, 0-90 (one byte)
    BYTE polar_abs_angles = 0;                   // 87
    BYTE polar_label_angles = 0;                 // 88
    BYTE polar_clockwise = 0;                    // 89
    BYTE spare_90[2] = {};                       // 90
    int32_t polar_origin = 0;                    // 92
    int32_t polar_radial_step = 30;              // 96
    BYTE grid_new_graphs = 0;                    // 100
    BYTE grid_kind = 'h';                        // 101: 'f' full, 'h' half, 'm' floating
    BYTE grid_shade = 0;                         // 102
    BYTE spare_103[1] = {};                      // 103
    POINT prefs_pos = {0, 0};                    // 104
    BYTE prefs_last_page = 0;                    // 112
    BYTE fit_show_equation = 1;                  // 113
    BYTE fit_digits = 2;                         // 114
    BYTE fit_error_divisor = 1;                  // 115
    BYTE fit_show_max_dev = 1;                   // 116
    BYTE integrate_result = 0;                   // 117
    BYTE stats_std_error = 0;                    // 118
    BYTE fft_half = 0;                           // 119
    int32_t fft_segment = 0;                     // 120
    BYTE break_at_missing = 0;                   // 124
    BYTE spare_125[3] = {};                      // 125
    float connect_longest = 0.0f;                // 128
    float x_period = 0.0f;                       // 132
    float bar_width = 0.0f;                      // 136
    float bar_space = 0.0f;                      // 140
    BYTE bars_side_by_side = 0;                  // 144
    BYTE bar_fill_density = 1;                   // 145
    BYTE error_value_kind = 0;                   // 146
    BYTE error_half_bar = 0;                     // 147
    float text_line_spacing = 1.0f;              // 148
    float superscript_raise = 0.5f;              // 152
    float subscript_lower = 0.4f;                // 156
    BYTE y_title_above = 0;                      // 160
    BYTE file_name_on_graph = 0;                 // 161
    BYTE spare_162[2] = {};                      // 162
    float file_name_pos[2] = {0.75f, 0.03f};     // 164
    BYTE read_quoted = 0;                        // 172
    BYTE ignore_extra_columns = 1;               // 173
    BYTE semicolon_ends_line = 1;                // 174
    BYTE spare_175[1] = {};                      // 175
    int32_t max_columns = 150;                   // 176
    BYTE angle_degrees = 1;                      // 180: 1 degrees, 0 radians
    BYTE equation_curve_option = 0;              // 181
    BYTE remove_scratch = 1;                     // 182
    BYTE reverse_curve_numbering = 0;            // 183
    BYTE spare_184[3] = {};                      // 184
    BYTE date_order[3] = {0, 1, 2};              // 187: 0 month, 1 day, 2 year
    BYTE date_separator = '/';                   // 190
    BYTE safety_close_graphs = 1;                // 191
    BYTE safety_computed_data = 1;               // 192
    BYTE safety_confirm_deletes = 1;             // 193
    BYTE spare_194[2] = {};                      // 194
    float legend_pos[2] = {0.64f, 0.8f};         // 196
    float legend_spacing = 1.0f;                 // 204
    float legend_marker_size = 1.0f;             // 208
    BYTE legend_box = 1;                         // 212
    BYTE legend_dashed_only = 0;                 // 213
    BYTE legend_equation = 1;                    // 214
    BYTE legend_file_column = 0;                 // 215
    float print_title_distance = 1.0f;           // 216
    BYTE print_frame = 0;                        // 220
    BYTE spare_221[3] = {};                      // 221
    float print_frame_gap = 0.1f;                // 224
    BYTE scale_markers = 1;                      // 228
    BYTE save_data_mode = 0;                     // 229: 2 all data, 0 links
    BYTE save_page_setup = 1;                    // 230
    BYTE spline_weighted = 0;                    // 231
    float spline_weight = 1.0f;                  // 232
    BYTE spline_interpolate = 0;                 // 236
    BYTE save_full_path = 1;                     // 237
    BYTE frame_border = 1;                       // 238
    BYTE heading_row = 0;                        // 239
    BYTE column_names_auto = 1;                  // 240
    BYTE export_decimals = 6;                    // 241
    BYTE remember_folder = 0;                    // 242
    BYTE fft_surface = 1;                        // 243
    int32_t default_line_weight = 1;             // 244
    BYTE safety_save_files = 1;                  // 248
    BYTE screen_colors[28] = {};                 // 249
    BYTE print_colors[28] = {};                  // 277
    BYTE print2_colors[28] = {};                 // 305
    BYTE print_palette = 2;                      // 333
    BYTE curve_colors[3][7] = {};                // 334
    BYTE save_screen_coords = 0;                 // 355
    BYTE image_gray = 0;                         // 356
    BYTE derivative_slope = 0;                   // 357
    BYTE smoothing_kind = 0;                     // 358
    BYTE safety_table_files = 1;                 // 359
    POINT colors_dialog_pos = {0, 0};            // 360
    BYTE table_option_368 = 8;                   // 368
    BYTE spare_369[3] = {};                      // 369
    int32_t surface_resolution[2] = {20, 20};    // 372
    float rotation_step = 15.0f;                 // 380
    float legend_margins[2] = {1.0f, 1.0f};      // 384
    BYTE baseline_subtraction = 0;               // 392
    BYTE transform_options[3] = {1, 0, 1};       // 393
    BYTE fit_range_data = 0;                     // 396
    BYTE ps_fix_landscape = 0;                   // 397
    BYTE caliper[6] = {1, 1, 0, 0, 0, 0};        // 398
    BYTE note_hit_box = 0;                       // 404
    BYTE note_frame = 0;                         // 405
    BYTE spare_406[2] = {};                      // 406
    POINT text_toolbar_pos = {-3000, -3000};     // 408: -3000 = not placed yet
    BYTE fit_skip_second_pass = 0;               // 416
    BYTE spare_417[3] = {};                      // 417
    float fit_tolerance = 1e-08f;                // 420
    float fft_time_scale = 1.0f;                 // 424
    BYTE fft_frequency = 0;                      // 428
    BYTE fit_uncertainties = 0;                  // 429
    BYTE quick_ascii = 0;                        // 430
    BYTE integer_data = 0;                       // 431
    float dash_length = 1.0f;                    // 432
    float mark_size = 1.0f;                      // 436
    float tic_size = 1.0f;                       // 440
    float tic_minor_ratio = 1.65f;               // 444
    BYTE tics_flip = 1;                          // 448
    BYTE tics_position = 0;                      // 449
    BYTE lines_through_markers = 0;              // 450
    BYTE spare_451[1] = {};                      // 451
    BYTE windows_open_box = 1;                   // 452
    char file_types[31] = {};                    // 453: at most 28 characters
    POINT open_box_pos = {0, 0};                 // 484
    POINT shared_dialog_pos = {0, 0};            // 492: Print, Tile, Font and Grid dialogs
    BYTE print_scale_inset_text = 1;             // 500
    BYTE copy_reloaded_data = 0;                 // 501
    BYTE print_dialog_option = 1;                // 502
    BYTE save_compressed = 0;                    // 503
    BYTE save_multi_columns = 1;                 // 504
    BYTE save_remove_ignored = 0;                // 505
    BYTE page_setup_options[2] = {};             // 506
    BYTE spare_508[79] = {};                     // 508
    BYTE line_props_option = 0;                  // 587
    BYTE curve_toolbar_shown = 0;                // 588
    BYTE spare_589[3] = {};                      // 589
    POINT curve_toolbar_pos = {0, 0};            // 592
    BYTE notes_fixed = 0;                        // 600: 0 data, 1 fixed screen position
    BYTE tile_columns = 1;                       // 601
    BYTE tile_rows = 2;                          // 602
    BYTE spare_603[1] = {};                      // 603
    float tile_gap = 0.0f;                       // 604
    BYTE right_handed = 1;                       // 608
    BYTE note_props_option = 0;                  // 609
    BYTE grid_small_dots = 0;                    // 610
    BYTE crosshair_lock = 1;                     // 611
    BYTE spline_arc_length = 0;                  // 612
    BYTE spare_613[3] = {};                      // 613
    int32_t tic_tightness = 35;                  // 616
    int32_t tic_first_weight = 60;               // 620
    int32_t tic_last_weight = 50;                // 624
    int32_t tic_div3 = -20;                      // 628
    BYTE grid_right_click = 1;                   // 632
    BYTE legend_clear_box = 1;                   // 633
    BYTE print_scale_full_page = 0;              // 634
    BYTE clear_behind_markers = 0;               // 635
    BYTE screen_off_loading = 0;                 // 636
    BYTE decimal_comma = 0;                      // 637
    BYTE fit_std_error = 0;                      // 638
    BYTE generate_dashes = 0;                    // 639
    int32_t min_columns = 0;                     // 640
    BYTE open_box_at_start = 1;                  // 644
    BYTE legend_column_name = 1;                 // 645
    BYTE open_box_new_graphs = 1;                // 646
    BYTE extra_box_weight = 1;                   // 647
};

constexpr int SETTINGS_BLOCK_SIZE = 648;
constexpr int32_t SETTINGS_MAGIC = 0x8801;
constexpr int SETTINGS_FOLDER_SIZE = 120;  // the data-folder tail of the file
constexpr int SETTINGS_HEADER_SIZE = 8;
constexpr int SETTINGS_FILE_SIZE = SETTINGS_HEADER_SIZE + SETTINGS_BLOCK_SIZE + SETTINGS_FOLDER_SIZE;

// The program's settings (read at start-up, edited by the preferences, written at exit).
extern SettingsBlock app_settings;

// The block as its 648 file bytes, and back (field by field, little-endian).
void settings_encode(const SettingsBlock& s, BYTE out[SETTINGS_BLOCK_SIZE]);
void settings_decode(const BYTE in[SETTINGS_BLOCK_SIZE], SettingsBlock& s);

// The field at a block offset, for the preference pages that bind controls by offset; null
// for an offset outside the block.
BYTE* settings_field(SettingsBlock& s, int offset);

enum class SettingsRead {
    missing,      // no file: the defaults stand, nothing is said
    read,         // the block was read
    wrong_magic,  // not a settings file of this program: the defaults stand
};

struct SettingsReadResult {
    SettingsRead status = SettingsRead::missing;
    int32_t length = 0;        // the length word of the file
    int bytes_read = 0;        // bytes of the block taken from the file
    bool folder_read = false;  // the data-folder tail was read into data_folder
    std::string data_folder;
};

// Puts every field of s into its valid range: a flag above 1 becomes 1, a choice outside its
// values, a float that is not a number and a date order that is not a permutation take the
// default, other values the nearer end of their range.
void settings_clamp(SettingsBlock& s);

// Read qmw32.inn into s. With debug (DBG set) a wrong magic is read anyway. The data folder
// is read only for a block of exactly 648 bytes, with offset 242 set and restore_folder. The
// block read is put into its valid ranges (settings_clamp).
SettingsReadResult app_read_settings_file(const char* path, SettingsBlock& s, bool debug,
                                          bool restore_folder);

// Write qmw32.inn: magic, 648, the block and 120 bytes of the data folder (cut to its folder;
// an empty tail when the folder does not fit). A field that still holds the value the last
// read gave it is written with the bytes that read found, whatever their range. Written to a temporary file in the same folder
// and renamed over the old one, so a failed write leaves the old file. False on failure.
bool app_write_settings_file(const char* path, const SettingsBlock& s, const char* data_folder);

void settings_reset();  // test support: app_settings back to its defaults, the last read forgotten
