// The print settings menu ("Print Options...", "/fpo" in files): text sizes, page area,
// orientation, line weight, per-graph text scaling and colour, the two page presets and the
// default setup; the line-weight prompt; and the bounding-box rewrite of PostScript files.
#pragma once
#include <cstdint>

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
