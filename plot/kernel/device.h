// The device layer: the only code that talks to the platform's drawing interface. It keeps one
// current DC (possibly nested), caches pens, brushes and text state, batches connected lines into
// polylines, walks dashes in software where system pens do not serve, and hides the differences
// between the screen, printers and metafiles from the rest of the program.
#pragma once
#include <cstdint>

#include "plot/platform/win_gdi.h"

constexpr int DEV_PALETTE = 28;
constexpr int DEV_MAX_NESTING = 120;
constexpr int DEV_BATCH_POINTS = 504;
constexpr int DEV_BATCH_SEGMENTS = 500;
constexpr int DEV_CACHE_INVALID = 245;
constexpr int DEV_DASH_TABLE = 14;

extern const uint16_t dev_dash_table[DEV_DASH_TABLE];
extern const COLORREF dev_palette_initial[DEV_PALETTE];
extern COLORREF dev_palette[DEV_PALETTE];

// System pen style for a dash mask: PS_SOLID for 0 and 0xFFFF, PS_DASH + (i mod 4) for the
// first table index i holding the mask, PS_SOLID for masks outside the table.
int dev_dash_pen_style(int mask);

// Current session.
extern HDC& dev_dc;
extern HDC& dev_measure_dc;
extern int& dev_nesting;
extern int8_t& dev_weight;
extern bool& dev_output_metafile;  // the current DC records a metafile
extern int32_t (&dev_clip_box)[4];
extern int32_t (&dev_box)[4];        // device box
extern int& dev_screen_scale;
extern int& dev_hit_tolerance;
extern int& dev_text_rotation;

// Dash state.
extern int& dev_dash_mask;
extern int& dev_dash_bit;
extern int& dev_dash_top;
extern int& dev_dash_step;
extern int& dev_dash_count;
extern bool& dev_dash_soft;
extern bool& dev_dash_frozen;   // display-list player and undo freeze the dash
extern bool& dev_keep_phase;    // the 2-D curve drawer keeps the pattern phase
extern int& dev_dash_shift;     // one-shot shift count (0 none)
extern bool& dev_grid_mode;     // grid lines being drawn
extern bool& dev_null_pen;      // fills of colour 24 have no outline
extern bool& dev_bk_frozen;     // a caller froze the background mode

// Polyline batch: nullptr while batching is off.
extern POINT*& dev_batch;
extern int& dev_batch_n;     // segments
extern int& dev_batch_colour;
extern int& dev_batch_mask;

// What dev_push_state saves and dev_pop_state restores.
struct DeviceStateSave {
    HPEN pen;
    HBRUSH brush;
    HDC dc;
    HDC measure_dc;
    HDC marker_dc, marker_colour_dc;
    HBITMAP marker_mask, marker_colour;  // the marker DCs' bitmaps
    HGDIOBJ displaced_pen;
    HGDIOBJ displaced_brush;
    POINT* batch;
    int batch_n;
    int32_t clip_box[4];
    int32_t dev_box[4];
    int32_t viewport;
    int new_frame;
    int nesting;
    int acquired;
    int clip_state;  // 0 none, else the clip-to-viewport flag + 1
    int visible;
    int metafile;
    HGDIOBJ own_pen, own_brush;
    HDC main_dc;
};

// Sessions.
HDC dev_begin_dc(HDC dc, HWND window, DeviceStateSave* save, const int32_t* frame, int new_frame);
void dev_end_dc(HWND window, DeviceStateSave* save);
HDC dev_begin();
void dev_end();
bool dev_ensure_dc();
void dev_redraw_window();
void dev_push_state(HDC dc, DeviceStateSave* save, const int32_t* frame);
void dev_pop_state(DeviceStateSave* save);

// Attributes.
HGDIOBJ dev_pen(int colour);
HGDIOBJ dev_brush(int colour);
void dev_set_dash(int mask);
void dev_set_write_mode(int mode);
void dev_set_text_colours(int fg, int bg);
void dev_apply_text_colours(int fg, int bg);
void dev_set_transparent(int flag);
void dev_select_font(int32_t handle);
void dev_set_user_rgb(int r, int g, int b);
void dev_invalidate_caches();
void dev_set_line_weight(int weight);

// Clipping.
void dev_set_clip_rect(int32_t l, int32_t t, int32_t r, int32_t b);
void dev_set_clip_limit(const int32_t* rect);
void dev_set_device_box(const int32_t box[4]);

// Drawing in pixels with palette colours; colour -2 draws nothing.
void dev_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour);
void dev_frame_rect(int32_t l, int32_t t, int32_t r, int32_t b, int colour);
void dev_fill_rect(int32_t l, int32_t t, int32_t r, int32_t b, int colour);
void dev_fill_rect_framed(int32_t l, int32_t t, int32_t r, int32_t b, int colour);
void dev_dot(int32_t x, int32_t y, int colour);
void dev_quad(const POINT pts[4], int fill, int edge);
void dev_ellipse(int32_t cx, int32_t cy, int32_t r, int colour, int32_t aspect);
void dev_ellipse_filled(int32_t cx, int32_t cy, int32_t r, int colour, int32_t aspect);
void dev_disc_bands(int32_t cx, int32_t cy, int32_t r, int colour);
void dev_text_out(const char* text, int32_t x, int32_t y, int n);
void dev_draw_bitmap(const char* name, const int32_t rect[4], int w, int h, int offset);
void dev_dash_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void dev_dash_flush();

// Measuring.
int dev_text_width(const char* text, int n);
void dev_text_advance(const char* text, int32_t x, int32_t y, int n);
int dev_char_height();

// Polyline batch.
void dev_polyline_begin();
void dev_polyline_flush();
void dev_polyline_end();
// Draws n segments (n + 1 points as x, y pairs) as the batch flush draws them.
void dev_polyline_draw(const int32_t* pts, int n, int colour, int mask);
// Appends a point to the batch (the curve drawer's fast path); false when batching is off or
// the batch is full.
bool dev_polyline_point(int32_t x, int32_t y);

// Puts the device layer back to its start-up state (test fixtures).
void dev_reset();
