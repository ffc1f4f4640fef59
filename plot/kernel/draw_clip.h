// Clipping of device line segments against the graphs of the page: a segment keeps its part
// inside its own graph, loses the part under the legend and under every graph stacked later.
// Also keeps the drawn extent, the bounding box of what was drawn while tracking is on.
#pragma once
#include <cstdint>

struct GraphRecord;

// How the clipper sees the page's graphs; the page model fills it in (tests put their own).
struct ClipGraphAccess {
    GraphRecord* (*next)(GraphRecord* g);       // next graph of the page list, or null
    int32_t (*frame_viewport)(GraphRecord* g);  // 0 when none
    int32_t (*plot_viewport)(GraphRecord* g);
    int32_t (*legend_viewport)(GraphRecord* g); // 0 when the graph shows no legend
    GraphRecord* (*current)();                  // the current graph, or null
};
extern ClipGraphAccess& draw_clip_graphs;

extern int& inset_clip_mode;          // 0 off, else 1 + the colour of the lines being drawn
extern bool& draw_legend_clipping;
extern int32_t (&draw_extent)[4];       // min x, min y, max x, max y
extern bool& draw_extent_tracking;
extern bool& draw_extent_restricted;
extern const int32_t*& draw_extent_filter;
extern int32_t& draw_page_clip_viewport;

void draw_clip_segment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphRecord* graph);
// Cuts against one rectangle; returns 1 when the segment is settled (nothing goes on), else 0
// with seg holding the piece that goes on to the next obstacle.
int draw_clip_to_rect(int32_t seg[4], const int32_t box[4], const int32_t rect[4],
                      int keep_outside, int draw, GraphRecord* graph);
int draw_segment_covered(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void draw_segment_piece(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void draw_set_page_clip_viewport(int32_t handle);
void draw_track_extent(int32_t x, int32_t y);
int rect_has_point(int32_t x, int32_t y, const int32_t rect[4]);
void draw_extent_reset();
void draw_clip_reset();
