// The print settings menu ("Print Options...", "/fpo" in files): text sizes, page area,
// orientation, line weight, per-graph text scaling and colour, the two page presets and the
// default setup; the line-weight prompt; the bounding-box rewrite of PostScript files; and
// multi-page printing of an x-y graph whose data run past its x range (the MPR dialog).
#pragma once
#include <cstdint>

#include "plot/platform/platform.h"

// The menu loop; every prompt takes its answer from the file while a command file runs.
void print_settings_menu();
// Asks for a line weight of 1 to 20; other answers leave it as it was.
void print_line_weight_prompt(float* weight);
// Copies the scratch PostScript file to the final name with the header's "%%BoundingBox:"
// line set to the drawn extent (device pixels at the job's resolution); every other byte is
// copied unchanged. Returns 1 when the final file was written (the scratch file is deleted).
int print_eps_bbox(const char* scratch, const char* final_name, const int32_t extent[4]);
// The box print_eps_bbox writes for an extent: left, top, right, bottom in points.
void print_eps_box_numbers(const int32_t extent[4], int resolution, int portrait, int out[4]);

// Multi-page printing: 1 when it applies to the current graph (one graph shown, x-y, linear x,
// data beyond the x range), else 0. With flag 1 and when it applies, asks for the pages (MPR)
// and prints them, each page one x range wide, as one job; the x range is put back after.
int print_multi_page(int flag);
// The pages that multi-page printing offers: page i covers x minimum + i x w .. + w for
// first <= i < end (page 0 is the range shown). Returns end - first, 0 when it does not apply.
int print_multi_page_count(int* first, int* end);
// The MPR dialog's procedure.
INT_PTR print_multi_page_dlg_proc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
