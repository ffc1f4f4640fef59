// The saved settings: the SettingsBlock with its defaults, its 648-byte file form, and the
// reader and writer of qmw32.inn.
#include "plot/shell/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "plot/data/reader.h"
#include "plot/kernel/paths.h"

// Holds the program's settings in memory and moves them to and from a fixed binary file: a header
// of magic and length, the block, then a tail with the data folder. One field list expands into
// the offset checks, the encoder, the decoder and the write-back rule, so memory and file cannot
// drift apart. Reading encodes the current settings, lays the file's bytes over them, decodes and
// range-checks the result, and records the bytes before and after that check. Writing encodes the
// block, uses that record to put back the file's own bytes for unchanged fields, and replaces the
// file through a temporary one.
SettingsBlock app_settings;

namespace {

// The block as the last read found it in the file and as it kept it after the range check.
// A field that still holds its checked value is written back with the file's own bytes.
struct SettingsAsRead {
    // False until a read has passed the header checks; while false, a write stores the plain
    // encoded values.
    bool valid = false;
    // The block image before the range check. Where the file was short, it holds the encoding of
    // the settings in force before the read.
    BYTE file[SETTINGS_BLOCK_SIZE] = {};
    // The same settings encoded again after the range check, so the comparison at write time is
    // between two file forms, byte by byte.
    BYTE kept[SETTINGS_BLOCK_SIZE] = {};
};
// There is one record, not one per block or path: a successful read into any SettingsBlock
// replaces it, and the next write compares against it whatever path it is given.
SettingsAsRead settings_as_read;

// Every field of the block with its offset; the offsets are checked against the struct below
// and drive the field-by-field file form.
#define QMW_SETTINGS_FIELDS(X) \
    X(main_window, 0) \
    X(table_window, 16) \
    X(help_window, 32) \
    X(float_tics_dialog_pos, 48) \
    X(axis_setup_pos, 56) \
    X(data_style_pos, 64) \
    X(main_size_type, 72) \
    X(help_table_size_type, 73) \
    X(table_option_74, 74) \
    X(float_tics_option, 75) \
    X(windows_menu, 76) \
    X(table_option_77, 77) \
    X(help_auto_update, 78) \
    X(spare_79, 79) \
    X(arrow_size, 80) \
    X(arrow_closed, 84) \
    X(arrow_fill, 85) \
    X(arrow_angle, 86) \
    X(polar_abs_angles, 87) \
    X(polar_label_angles, 88) \
    X(polar_clockwise, 89) \
    X(spare_90, 90) \
    X(polar_origin, 92) \
    X(polar_radial_step, 96) \
    X(grid_new_graphs, 100) \
    X(grid_kind, 101) \
    X(grid_shade, 102) \
    X(spare_103, 103) \
    X(prefs_pos, 104) \
    X(prefs_last_page, 112) \
    X(fit_show_equation, 113) \
    X(fit_digits, 114) \
    X(fit_error_divisor, 115) \
    X(fit_show_max_dev, 116) \
    X(integrate_result, 117) \
    X(stats_std_error, 118) \
    X(fft_half, 119) \
    X(fft_segment, 120) \
    X(break_at_missing, 124) \
    X(spare_125, 125) \
    X(connect_longest, 128) \
    X(x_period, 132) \
    X(bar_width, 136) \
    X(bar_space, 140) \
    X(bars_side_by_side, 144) \
    X(bar_fill_density, 145) \
    X(error_value_kind, 146) \
    X(error_half_bar, 147) \
    X(text_line_spacing, 148) \
    X(superscript_raise, 152) \
    X(subscript_lower, 156) \
    X(y_title_above, 160) \
    X(file_name_on_graph, 161) \
    X(spare_162, 162) \
    X(file_name_pos, 164) \
    X(read_quoted, 172) \
    X(ignore_extra_columns, 173) \
    X(semicolon_ends_line, 174) \
    X(spare_175, 175) \
    X(max_columns, 176) \
    X(angle_degrees, 180) \
    X(equation_curve_option, 181) \
    X(remove_scratch, 182) \
    X(reverse_curve_numbering, 183) \
    X(spare_184, 184) \
    X(date_order, 187) \
    X(date_separator, 190) \
    X(safety_close_graphs, 191) \
    X(safety_computed_data, 192) \
    X(safety_confirm_deletes, 193) \
    X(spare_194, 194) \
    X(legend_pos, 196) \
    X(legend_spacing, 204) \
    X(legend_marker_size, 208) \
    X(legend_box, 212) \
    X(legend_dashed_only, 213) \
    X(legend_equation, 214) \
    X(legend_file_column, 215) \
    X(print_title_distance, 216) \
    X(print_frame, 220) \
    X(spare_221, 221) \
    X(print_frame_gap, 224) \
    X(scale_markers, 228) \
    X(save_data_mode, 229) \
    X(save_page_setup, 230) \
    X(spline_weighted, 231) \
    X(spline_weight, 232) \
    X(spline_interpolate, 236) \
    X(save_full_path, 237) \
    X(frame_border, 238) \
    X(heading_row, 239) \
    X(column_names_auto, 240) \
    X(export_decimals, 241) \
    X(remember_folder, 242) \
    X(fft_surface, 243) \
    X(default_line_weight, 244) \
    X(safety_save_files, 248) \
    X(screen_colors, 249) \
    X(print_colors, 277) \
    X(print2_colors, 305) \
    X(print_palette, 333) \
    X(curve_colors, 334) \
    X(save_screen_coords, 355) \
    X(image_gray, 356) \
    X(derivative_slope, 357) \
    X(smoothing_kind, 358) \
    X(safety_table_files, 359) \
    X(colors_dialog_pos, 360) \
    X(table_option_368, 368) \
    X(spare_369, 369) \
    X(surface_resolution, 372) \
    X(rotation_step, 380) \
    X(legend_margins, 384) \
    X(baseline_subtraction, 392) \
    X(transform_options, 393) \
    X(fit_range_data, 396) \
    X(ps_fix_landscape, 397) \
    X(caliper, 398) \
    X(note_hit_box, 404) \
    X(note_frame, 405) \
    X(spare_406, 406) \
    X(text_toolbar_pos, 408) \
    X(fit_skip_second_pass, 416) \
    X(spare_417, 417) \
    X(fit_tolerance, 420) \
    X(fft_time_scale, 424) \
    X(fft_frequency, 428) \
    X(fit_uncertainties, 429) \
    X(quick_ascii, 430) \
    X(integer_data, 431) \
    X(dash_length, 432) \
    X(mark_size, 436) \
    X(tic_size, 440) \
    X(tic_minor_ratio, 444) \
    X(tics_flip, 448) \
    X(tics_position, 449) \
    X(lines_through_markers, 450) \
    X(spare_451, 451) \
    X(windows_open_box, 452) \
    X(file_types, 453) \
    X(open_box_pos, 484) \
    X(shared_dialog_pos, 492) \
    X(print_scale_inset_text, 500) \
    X(copy_reloaded_data, 501) \
    X(print_dialog_option, 502) \
    X(save_compressed, 503) \
    X(save_multi_columns, 504) \
    X(save_remove_ignored, 505) \
    X(page_setup_options, 506) \
    X(spare_508, 508) \
    X(line_props_option, 587) \
    X(curve_toolbar_shown, 588) \
    X(spare_589, 589) \
    X(curve_toolbar_pos, 592) \
    X(notes_fixed, 600) \
    X(tile_columns, 601) \
    X(tile_rows, 602) \
    X(spare_603, 603) \
    X(tile_gap, 604) \
    X(right_handed, 608) \
    X(note_props_option, 609) \
    X(grid_small_dots, 610) \
    X(crosshair_lock, 611) \
    X(spline_arc_length, 612) \
    X(spare_613, 613) \
    X(tic_tightness, 616) \
    X(tic_first_weight, 620) \
    X(tic_last_weight, 624) \
    X(tic_div3, 628) \
    X(grid_right_click, 632) \
    X(legend_clear_box, 633) \
    X(print_scale_full_page, 634) \
    X(clear_behind_markers, 635) \
    X(screen_off_loading, 636) \
    X(decimal_comma, 637) \
    X(fit_std_error, 638) \
    X(generate_dashes, 639) \
    X(min_columns, 640) \
    X(open_box_at_start, 644) \
    X(legend_column_name, 645) \
    X(open_box_new_graphs, 646) \
    X(extra_box_weight, 647)

// A field that is moved, resized or inserted without updating the list stops the build here
// instead of silently shifting what the file means.
#define QMW_CHECK_OFFSET(name, offset) \
    static_assert(offsetof(SettingsBlock, name) == (offset), "offset of " #name);
QMW_SETTINGS_FIELDS(QMW_CHECK_OFFSET)
#undef QMW_CHECK_OFFSET
static_assert(sizeof(SettingsBlock) == SETTINGS_BLOCK_SIZE, "the block is 648 bytes");
// Needed because settings_field hands out raw bytes of the block for callers to work on.
static_assert(std::is_trivially_copyable_v<SettingsBlock>);

// Little-endian puts and gets of the field types.
void put(BYTE* p, uint32_t v) {
    // Shifting instead of copying memory gives the same file on any host byte order: 648 is 0x288
    // and is stored as 88 02 00 00.
    for (int i = 0; i < 4; ++i) p[i] = BYTE(v >> (8 * i));
}
// The inverse of put. Each byte is widened to unsigned before its shift, so a top byte of 0x80 or
// more does not run into the sign bit of an int.
uint32_t get_u32(const BYTE* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The wire_size overloads give each type's width in the file. The argument only selects the
// overload, and the static_assert after the decoders is their one use.
constexpr size_t wire_size(const BYTE&) { return 1; }
constexpr size_t wire_size(const char&) { return 1; }
constexpr size_t wire_size(const int32_t&) { return 4; }
constexpr size_t wire_size(const float&) { return 4; }
constexpr size_t wire_size(const POINT&) { return 8; }
constexpr size_t wire_size(const RECT&) { return 16; }

// One encode overload per field type lets the field list name no types: the compiler picks the
// right form from the member itself.
void encode(BYTE* p, const BYTE& v) { *p = v; }
void encode(BYTE* p, const char& v) { *p = BYTE(v); }
void encode(BYTE* p, const int32_t& v) { put(p, uint32_t(v)); }
void encode(BYTE* p, const float& v) {
    uint32_t bits;
    // The bit pattern is copied, not the number converted, so infinities and other odd values keep
    // their form: 1.0f becomes 0x3F800000, stored as 00 00 80 3F.
    memcpy(&bits, &v, 4);
    put(p, bits);
}
void encode(BYTE* p, const POINT& v) {
    encode(p, v.x);
    encode(p + 4, v.y);
}
void encode(BYTE* p, const RECT& v) {
    encode(p, v.left);
    encode(p + 4, v.top);
    encode(p + 8, v.right);
    encode(p + 12, v.bottom);
}
// Handles arrays of any depth by calling itself: curve_colors, three rows of seven bytes, goes
// through once for the rows and once per row. The overloads for plain types must stay above this
// template, because for built-in types a template only finds functions declared before it.
template <typename T, size_t N>
void encode(BYTE* p, const T (&a)[N]) {
    for (size_t i = 0; i < N; ++i) encode(p + i * sizeof(T), a[i]);
}

// The decode overloads mirror encode one for one; a type added to one side needs its twin on the
// other with the same layout. None of them checks a value.
void decode(const BYTE* p, BYTE& v) { v = *p; }
void decode(const BYTE* p, char& v) { v = char(*p); }
void decode(const BYTE* p, int32_t& v) { v = int32_t(get_u32(p)); }
void decode(const BYTE* p, float& v) {
    uint32_t bits = get_u32(p);
    memcpy(&v, &bits, 4);
}
void decode(const BYTE* p, POINT& v) {
    decode(p, v.x);
    decode(p + 4, v.y);
}
void decode(const BYTE* p, RECT& v) {
    decode(p, v.left);
    decode(p + 4, v.top);
    decode(p + 8, v.right);
    decode(p + 12, v.bottom);
}
// As with encode, the overloads for the plain element types have to be declared before this
// template.
template <typename T, size_t N>
void decode(const BYTE* p, T (&a)[N]) {
    for (size_t i = 0; i < N; ++i) decode(p + i * sizeof(T), a[i]);
}

// The in-memory element sizes equal the file's, so the array strides above hold.
static_assert(wire_size(int32_t()) == sizeof(int32_t) && wire_size(float()) == sizeof(float) &&
              wire_size(POINT()) == sizeof(POINT) && wire_size(RECT()) == sizeof(RECT));

// Reads up to n bytes; returns how many were read.
size_t read_some(FILE* f, BYTE* out, size_t n) { return n ? fread(out, 1, n, f) : 0; }

// ---- valid ranges ----

constexpr int32_t kMaxCoordinate = 32767;  // window and dialog positions
constexpr float kMaxFactor = 100.0f;       // size factors (1 = default, 2 = twice, ...)
constexpr int32_t kMaxTicWeight = 10000;   // tic-placement weights (scores stay within int)
constexpr BYTE kColourNone = 254;          // a colour-map entry that draws nothing

// Compares in 64 bits so that a negative bound also works for a BYTE, and narrows only the chosen
// bound, which must therefore fit T. An arrow_angle of 200 with the range 0 to 90 becomes 90.
template <typename T>
void clamp_int(T& v, int64_t lo, int64_t hi) {
    if (int64_t(v) < lo) v = T(lo);
    else if (int64_t(v) > hi) v = T(hi);
}
// Any non-zero byte counts as set: 7 becomes 1. A choice byte with the same two values would
// instead fall back to its default.
void flag(BYTE& v) { clamp_int(v, 0, 1); }
template <size_t N>
void flags(BYTE (&v)[N]) {
    for (BYTE& b : v) flag(b);
}
// A choice byte outside its values takes the default.
void choice(BYTE& v, std::initializer_list<int> values, BYTE fallback) {
    // A value in a gap of the list is refused like one beyond its ends: grid_shade allows 0, 2, 3,
    // 4 and 5, so 1 takes the default and is not moved to a neighbour.
    for (int c : values)
        if (v == c) return;
    v = fallback;
}
// Not a number takes the default; other values (infinities too) the nearer end.
void real(float& v, float lo, float hi, float fallback) {
    // This test has to come first: comparisons with a NaN are false, so std::clamp would hand the
    // NaN straight back. With the range 0 to 100, -3 becomes 0 and 250 becomes 100.
    if (std::isnan(v)) v = fallback;
    else v = std::clamp(v, lo, hi);
}
void point(POINT& p) {
    clamp_int(p.x, -kMaxCoordinate, kMaxCoordinate);
    clamp_int(p.y, -kMaxCoordinate, kMaxCoordinate);
}
void rect(RECT& r) {
    // The four edges are limited one by one; the order of left and right or of top and bottom is
    // not looked at.
    for (int32_t* c : {&r.left, &r.top, &r.right, &r.bottom}) clamp_int(*c, -kMaxCoordinate, kMaxCoordinate);
}
// Palette maps: a logical colour 0-27, or 254 and 255 (none, the fallback); another value
// takes the map's own default.
void colour_entry(BYTE& v, BYTE fallback) {
    // Only 28 to 253 are replaced. The fallback is stored as given, so callers pass a valid entry.
    if (v >= 28 && v < 254) v = fallback;
}

}  // namespace

// Brings a decoded block into its valid ranges in place. Numbers move to the nearer end of their
// range, while choices and NaNs take the default. Running it on a block that is already in range
// changes nothing, which lets unchanged fields match the recorded bytes at the next write.
void settings_clamp(SettingsBlock& s) {
    // A freshly built block supplies the defaults, so they are defined in one place, the struct
    // itself.
    const SettingsBlock d;
    rect(s.main_window);
    rect(s.table_window);
    rect(s.help_window);
    point(s.float_tics_dialog_pos);
    point(s.axis_setup_pos);
    point(s.data_style_pos);
    // main_size_type, help_table_size_type and the table and floating-tics option bytes take
    // any value.
    choice(s.windows_menu, {0, 1}, d.windows_menu);
    flag(s.help_auto_update);
    real(s.arrow_size, 0.0f, kMaxFactor, d.arrow_size);
    flag(s.arrow_closed);
    choice(s.arrow_fill, {0, 1, 2}, d.arrow_fill);
    clamp_int(s.arrow_angle, 0, 90);
    flag(s.polar_abs_angles);
    flag(s.polar_label_angles);
    flag(s.polar_clockwise);
    clamp_int(s.polar_origin, -360, 360);
    clamp_int(s.polar_radial_step, 0, 360);
    flag(s.grid_new_graphs);
    choice(s.grid_kind, {'f', 'h', 'm'}, d.grid_kind);
    choice(s.grid_shade, {0, 2, 3, 4, 5}, d.grid_shade);
    point(s.prefs_pos);
    clamp_int(s.prefs_last_page, 0, 31);
    flag(s.fit_show_equation);
    clamp_int(s.fit_digits, 0, 16);
    choice(s.fit_error_divisor, {0, 1}, d.fit_error_divisor);
    flag(s.fit_show_max_dev);
    clamp_int(s.integrate_result, 0, 3);
    choice(s.stats_std_error, {0, 1}, d.stats_std_error);
    flag(s.fft_half);
    // The upper bound is the type's own maximum, so only negative values change: -8 becomes 0.
    clamp_int(s.fft_segment, 0, INT32_MAX);
    flag(s.break_at_missing);
    real(s.connect_longest, 0.0f, FLT_MAX, d.connect_longest);
    // These bounds let every finite number through; only infinities are pulled back, and a NaN
    // takes the default.
    real(s.x_period, -FLT_MAX, FLT_MAX, d.x_period);
    real(s.bar_width, 0.0f, FLT_MAX, d.bar_width);
    real(s.bar_space, 0.0f, 1000.0f, d.bar_space);
    choice(s.bars_side_by_side, {0, 1}, d.bars_side_by_side);
    // Starts at 1, so a stored 0 is raised to 1 and not kept.
    clamp_int(s.bar_fill_density, 1, 255);
    choice(s.error_value_kind, {0, 1}, d.error_value_kind);
    choice(s.error_half_bar, {0, 1}, d.error_half_bar);
    real(s.text_line_spacing, 0.0f, kMaxFactor, d.text_line_spacing);
    real(s.superscript_raise, -10.0f, 10.0f, d.superscript_raise);
    real(s.subscript_lower, -10.0f, 10.0f, d.subscript_lower);
    flag(s.y_title_above);
    flag(s.file_name_on_graph);
    for (int i = 0; i < 2; ++i) real(s.file_name_pos[i], -1.0f, 2.0f, d.file_name_pos[i]);
    flag(s.read_quoted);
    flag(s.ignore_extra_columns);
    flag(s.semicolon_ends_line);
    // The limit is the same constant that bounds min_columns below, where 0 is allowed as well.
    clamp_int(s.max_columns, 1, RD_MAX_VALUES_LIMIT);
    choice(s.angle_degrees, {0, 1}, d.angle_degrees);
    // equation_curve_option takes any value.
    flag(s.remove_scratch);
    flag(s.reverse_curve_numbering);
    // The date order is a permutation of month, day and year.
    if (s.date_order[0] > 2 || s.date_order[1] > 2 || s.date_order[2] > 2 || s.date_order[0] == s.date_order[1] ||
        s.date_order[0] == s.date_order[2] || s.date_order[1] == s.date_order[2])
        std::memcpy(s.date_order, d.date_order, sizeof s.date_order);
    // The range test runs first so that ispunct sees only 0 to 127. A slash stays; a digit, a
    // letter, a space or 0 gives the default separator.
    if (s.date_separator > 127 || !std::ispunct(s.date_separator)) s.date_separator = d.date_separator;
    flag(s.safety_close_graphs);
    flag(s.safety_computed_data);
    flag(s.safety_confirm_deletes);
    for (int i = 0; i < 2; ++i) real(s.legend_pos[i], -1.0f, 2.0f, d.legend_pos[i]);
    real(s.legend_spacing, 0.0f, kMaxFactor, d.legend_spacing);
    real(s.legend_marker_size, 0.0f, kMaxFactor, d.legend_marker_size);
    flag(s.legend_box);
    flag(s.legend_dashed_only);
    flag(s.legend_equation);
    flag(s.legend_file_column);
    real(s.print_title_distance, 0.0f, kMaxFactor, d.print_title_distance);
    flag(s.print_frame);
    real(s.print_frame_gap, 0.0f, 100.0f, d.print_frame_gap);
    flag(s.scale_markers);
    choice(s.save_data_mode, {0, 2}, d.save_data_mode);
    flag(s.save_page_setup);
    flag(s.spline_weighted);
    real(s.spline_weight, -FLT_MAX, FLT_MAX, d.spline_weight);
    choice(s.spline_interpolate, {0, 1}, d.spline_interpolate);
    flag(s.save_full_path);
    // frame_border takes any value (a width in pixels, or the measured border).
    clamp_int(s.heading_row, 0, 100);
    choice(s.column_names_auto, {0, 1}, d.column_names_auto);
    clamp_int(s.export_decimals, 0, 17);
    flag(s.remember_folder);
    choice(s.fft_surface, {0, 1}, d.fft_surface);
    clamp_int(s.default_line_weight, 1, 9);
    flag(s.safety_save_files);
    for (int i = 0; i < 28; ++i) {
        // The screen map falls back to the identity: an entry 5 holding 30 becomes 5. The two
        // print maps fall back to 254 and draw nothing.
        colour_entry(s.screen_colors[i], BYTE(i));
        colour_entry(s.print_colors[i], kColourNone);
        colour_entry(s.print2_colors[i], kColourNone);
    }
    clamp_int(s.print_palette, 0, 2);
    // Fallbacks for row 0 of curve_colors, by position: a bad third entry becomes 15. Rows 1 and 2
    // use 254 instead.
    constexpr BYTE screen_sequence[7] = {1, 12, 15, 10, 11, 13, 7};
    for (int i = 0; i < 7; ++i) {
        colour_entry(s.curve_colors[0][i], screen_sequence[i]);
        colour_entry(s.curve_colors[1][i], kColourNone);
        colour_entry(s.curve_colors[2][i], kColourNone);
    }
    flag(s.save_screen_coords);
    choice(s.image_gray, {0, 1}, d.image_gray);
    choice(s.derivative_slope, {0, 1}, d.derivative_slope);
    clamp_int(s.smoothing_kind, 0, 2);
    flag(s.safety_table_files);
    point(s.colors_dialog_pos);
    for (int i = 0; i < 2; ++i) clamp_int(s.surface_resolution[i], 1, 1000);
    real(s.rotation_step, -360.0f, 360.0f, d.rotation_step);
    for (int i = 0; i < 2; ++i) real(s.legend_margins[i], 0.0f, kMaxFactor, d.legend_margins[i]);
    flag(s.baseline_subtraction);
    // transform_options take any value.
    choice(s.fit_range_data, {0, 1}, d.fit_range_data);
    flag(s.ps_fix_landscape);
    flags(s.caliper);
    choice(s.note_hit_box, {0, 1}, d.note_hit_box);
    flag(s.note_frame);
    point(s.text_toolbar_pos);
    flag(s.fit_skip_second_pass);
    // The lower bound keeps the tolerance above zero: a stored 0 becomes 1e-30.
    real(s.fit_tolerance, 1e-30f, 1.0f, d.fit_tolerance);
    // The test is written as a negated "in range" so that a NaN, which fails both comparisons,
    // also ends up at the default. The sign is free: -2 is kept.
    if (!(std::fabs(s.fft_time_scale) >= 1e-30f && std::fabs(s.fft_time_scale) <= 1e30f))
        s.fft_time_scale = d.fft_time_scale;  // a divisor: finite and not 0
    choice(s.fft_frequency, {0, 1}, d.fft_frequency);
    flag(s.fit_uncertainties);
    flag(s.quick_ascii);
    flag(s.integer_data);
    // As the preferences take it: below 0.2 the default length, at most 6.
    if (!(s.dash_length >= 0.2f)) s.dash_length = d.dash_length;
    // An infinity passes the test above and is cut to 6 here; a NaN has already been replaced.
    if (s.dash_length > 6.0f) s.dash_length = 6.0f;
    real(s.mark_size, 0.0f, kMaxFactor, d.mark_size);
    real(s.tic_size, -kMaxFactor, kMaxFactor, d.tic_size);  // negative: tics outside
    real(s.tic_minor_ratio, 0.1f, kMaxFactor, d.tic_minor_ratio);
    flag(s.tics_flip);
    clamp_int(s.tics_position, 0, 2);
    flag(s.lines_through_markers);
    choice(s.windows_open_box, {0, 1}, d.windows_open_box);
    s.file_types[28] = 0;  // at most 28 characters, always terminated
    point(s.open_box_pos);
    point(s.shared_dialog_pos);
    flag(s.print_scale_inset_text);
    flag(s.copy_reloaded_data);
    // print_dialog_option and page_setup_options take any value.
    flag(s.save_compressed);
    flag(s.save_multi_columns);
    flag(s.save_remove_ignored);
    // line_props_option takes any value.
    flag(s.curve_toolbar_shown);
    point(s.curve_toolbar_pos);
    choice(s.notes_fixed, {0, 1}, d.notes_fixed);
    clamp_int(s.tile_columns, 1, 10);
    clamp_int(s.tile_rows, 1, 10);
    real(s.tile_gap, -1.0f, 10.0f, d.tile_gap);  // from -1 on the cells keep a width
    choice(s.right_handed, {0, 1}, d.right_handed);
    // note_props_option takes any value.
    flag(s.grid_small_dots);
    flag(s.crosshair_lock);
    choice(s.spline_arc_length, {0, 1}, d.spline_arc_length);
    // The weights are signed, so the range is symmetric: -20000 becomes -10000.
    for (int32_t* w : {&s.tic_tightness, &s.tic_first_weight, &s.tic_last_weight, &s.tic_div3})
        clamp_int(*w, -kMaxTicWeight, kMaxTicWeight);
    flag(s.grid_right_click);
    flag(s.legend_clear_box);
    choice(s.print_scale_full_page, {0, 1}, d.print_scale_full_page);
    flag(s.clear_behind_markers);
    flag(s.screen_off_loading);
    flag(s.decimal_comma);
    flag(s.fit_std_error);
    flag(s.generate_dashes);
    clamp_int(s.min_columns, 0, RD_MAX_VALUES_LIMIT);
    flag(s.open_box_at_start);
    flag(s.legend_column_name);
    flag(s.open_box_new_graphs);
    clamp_int(s.extra_box_weight, 0, 9);
}

// Writes the file form of the block without the header; out must have room for all 648 bytes.
// Values go out as they are, with no range check.
void settings_encode(const SettingsBlock& s, BYTE out[SETTINGS_BLOCK_SIZE]) {
#define QMW_ENCODE(name, offset) encode(out + (offset), s.name);
    QMW_SETTINGS_FIELDS(QMW_ENCODE)
#undef QMW_ENCODE
}

// Fills the block from its file form and accepts any bytes, so data from a file needs
// settings_clamp afterwards.
void settings_decode(const BYTE in[SETTINGS_BLOCK_SIZE], SettingsBlock& s) {
#define QMW_DECODE(name, offset) decode(in + (offset), s.name);
    QMW_SETTINGS_FIELDS(QMW_DECODE)
#undef QMW_DECODE
}

// Gives access to a field by its file offset, which the checks above prove equal to its offset in
// memory. The bytes there are in the host's own order, not the file's. The pointer refers into s
// and lives only as long as it does; an offset outside the block gives null.
BYTE* settings_field(SettingsBlock& s, int offset) {
    if (offset < 0 || offset >= SETTINGS_BLOCK_SIZE) return nullptr;
    return reinterpret_cast<BYTE*>(&s) + offset;
}

namespace {

// Fields that still hold the value the range check gave them at the last read go back with
// the bytes the file had, so that a setting the user did not change is not rewritten.
void keep_file_bytes(BYTE* out) {
    // Without a successful read there are no file bytes to restore, so the encoded values stand.
    if (!settings_as_read.valid) return;
// A field is compared and restored as a whole. If the file had help_auto_update as 7, the check
// made it 1: while it is still 1 the 7 goes back, and once it is 0 the 0 is written. Changing one
// entry of screen_colors writes all 28 from memory.
#define QMW_KEEP(name, offset)                                                               \
    if (std::memcmp(out + (offset), settings_as_read.kept + (offset), sizeof(SettingsBlock::name)) == 0) \
        std::memcpy(out + (offset), settings_as_read.file + (offset), sizeof(SettingsBlock::name));
    QMW_SETTINGS_FIELDS(QMW_KEEP)
#undef QMW_KEEP
}

}  // namespace

// Reads the header, the block and, if wanted, the folder tail, in file order from one stream. The
// settings in s are touched only after the header is accepted, so a file that cannot be opened, is
// too short or has the wrong magic leaves them as they were.
SettingsReadResult app_read_settings_file(const char* path, SettingsBlock& s, bool debug,
                                          bool restore_folder) {
    SettingsReadResult r;
    FILE* f = fopen(path, "rb");
    if (!f) return r;
    BYTE header[SETTINGS_HEADER_SIZE];
    if (read_some(f, header, sizeof header) != sizeof header) {
        fclose(f);
        r.status = SettingsRead::wrong_magic;  // too short to be a settings file
        return r;
    }
    // The old record is dropped once a full header is in hand, so after a wrong magic the next
    // write restores nothing. The two earlier returns leave the previous record in force.
    settings_as_read.valid = false;
    int32_t magic = int32_t(get_u32(header));
    r.length = int32_t(get_u32(header + 4));
    // With debug set, a wrong magic is tolerated and the block is read all the same.
    if (magic != SETTINGS_MAGIC && !debug) {
        fclose(f);
        r.status = SettingsRead::wrong_magic;
        return r;
    }
    // A length word other than 648 reads that many bytes, never more than the block holds;
    // the bytes not read keep their current values.
    int32_t want = r.length < 0 ? 0 : r.length > SETTINGS_BLOCK_SIZE ? SETTINGS_BLOCK_SIZE
                                                                    : r.length;
    BYTE image[SETTINGS_BLOCK_SIZE];
    // Filling the image first is what preserves the unread part. With a length of 400, the first
    // two bytes of caliper, at 398 and 399, come from the file and its remaining bytes from s.
    settings_encode(s, image);
    // May be less than want when the file ends early; that is still reported as a successful read,
    // and bytes_read tells the caller how far it got.
    r.bytes_read = int(read_some(f, image, size_t(want)));
    settings_decode(image, s);
    // Has to run between the two recordings below: image still holds the values before the check,
    // s the values after it.
    settings_clamp(s);
    settings_as_read.valid = true;
    std::memcpy(settings_as_read.file, image, sizeof image);
    settings_encode(s, settings_as_read.kept);
    r.status = SettingsRead::read;
    // The tail directly follows the block, so the stream stands at it only if the length is
    // exactly 648; with 1000, reading stopped after 648 bytes and the folder is skipped. The
    // remember_folder tested here is the one just read.
    if (r.length == SETTINGS_BLOCK_SIZE && s.remember_folder && restore_folder) {
        // One byte longer than the tail, so that the terminator fits even when the tail is full.
        char folder[SETTINGS_FOLDER_SIZE + 1] = {};
        size_t n = read_some(f, reinterpret_cast<BYTE*>(folder), SETTINGS_FOLDER_SIZE);
        if (n > 0) {
            folder[n] = 0;  // the tail need not be terminated
            r.data_folder = folder;
            r.folder_read = true;
        }
    }
    fclose(f);
    return r;
}

// Builds the whole file in memory and swaps it in by a rename. Returns false if any step fails,
// and the file at path then keeps its old contents.
bool app_write_settings_file(const char* path, const SettingsBlock& s, const char* data_folder) {
    // Starting from zeros makes the size constant and leaves an unused folder tail empty.
    std::vector<BYTE> bytes(SETTINGS_FILE_SIZE, 0);
    put(bytes.data(), uint32_t(SETTINGS_MAGIC));
    put(bytes.data() + 4, uint32_t(SETTINGS_BLOCK_SIZE));
    settings_encode(s, bytes.data() + SETTINGS_HEADER_SIZE);
    // Must follow the encoding, since it compares the new bytes with the recorded ones and
    // overwrites those that match.
    keep_file_bytes(bytes.data() + SETTINGS_HEADER_SIZE);
    // The tail: the data folder without its file name; one that does not fit stays empty.
    std::string folder = data_folder ? data_folder : "";
    // The extra character gives path_split_name a terminated buffer to cut in place; the string is
    // then shortened to what is left before the terminator.
    folder.resize(folder.size() + 1);
    path_split_name(folder.data(), nullptr);
    folder.resize(strlen(folder.c_str()));
    // Strictly smaller, so at least one zero byte always ends the folder in the file.
    if (folder.size() < size_t(SETTINGS_FOLDER_SIZE))
        memcpy(bytes.data() + SETTINGS_HEADER_SIZE + SETTINGS_BLOCK_SIZE, folder.data(),
               folder.size());

    // The temporary name is the target path plus a suffix, which puts both in the same folder and
    // so lets rename replace the old file in one step.
    std::string tmp = std::string(path) + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) return false;
    size_t done = 0;
    // write may take only part of the data, so the loop goes on from where it stopped. An
    // interrupted call is repeated; any other error or a zero count ends the loop with done short,
    // which makes ok false.
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    bool ok = done == bytes.size();
    struct stat old;
    mode_t mode = stat(path, &old) == 0 ? (old.st_mode & 0777) : 0644;  // keep an old file's mode
    // mkstemp creates the file readable by its owner only, so the mode has to be set explicitly.
    // In this line and the next two the call stands before "&& ok", so it runs even after a
    // failure and the descriptor is always closed.
    ok = fchmod(fd, mode) == 0 && ok;
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // on an incomplete file.
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(tmp.c_str(), path) == 0;
    // Also covers a failed rename, so no temporary file is left beside the settings.
    if (!ok) unlink(tmp.c_str());
    return ok;
}

// Both parts have to be reset together: with the old record still valid, a default equal to a
// recorded value would be written back as the old file's bytes.
void settings_reset() {
    app_settings = SettingsBlock{};
    settings_as_read = SettingsAsRead{};
}
