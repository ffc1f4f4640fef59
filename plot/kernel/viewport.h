// The viewport layer: every drawn object belongs to a viewport, a box of the output device with
// its own world window, attributes, display list and clickable-region word. Viewports form a
// tree whose order is the drawing order; callers name them by integer handles.
#pragma once
#include <cstdint>

#include "plot/platform/win_types.h"

struct BucketGrid;
struct DisplayBlock;

// One node of the viewport tree.
struct ViewportRecord {
    int32_t box[4];          // device box: left, top, right, bottom (pixels, y down, normalised)
    int32_t width, height;   // right - left, bottom - top
    double world[4];         // world window x1, y1, x2, y2 (left, bottom, right, top edges)
    float world_f[4];        // the same as floats
    float world_w, world_h;  // x2 - x1, y2 - y1
    int32_t handle;
    int32_t font;            // font-cache handle selected with the viewport; 0 none, -1 system
    uint8_t kind;            // 1 ordinary, 4 window background, 5 child of the creator's current
    uint8_t visible;         // 1 shown, 0 hidden
    uint8_t write_mode;      // 0..3; 3 draws by XOR
    int8_t text_angle;       // degrees
    int8_t fg;               // logical colour, 15 at creation
    int8_t bg;               // logical colour, 0 at creation; -2 none
    uint32_t region;         // clickable-region word, 0 none
    BucketGrid* buckets;     // spatial index of the display list, or null
    DisplayBlock* first;     // general list: first block
    DisplayBlock* last;      // general list: last block
    ViewportRecord* next;
    ViewportRecord* prev;
    ViewportRecord* parent;  // null at top level
    ViewportRecord* child;   // first child
};

// Viewport kinds.
constexpr uint8_t FWE_KIND_ORDINARY = 1;
constexpr uint8_t FWE_KIND_BACKGROUND = 4;
constexpr uint8_t FWE_KIND_CHILD = 5;

// Region word: bits 0-15 the command, bit 28 the hit-test pass, bit 29 also counts in pass 0.
constexpr uint32_t FWE_REGION_COMMAND = 0xFFFFu;
constexpr uint32_t FWE_REGION_PASS1 = 1u << 28;
constexpr uint32_t FWE_REGION_BOTH_PASSES = 1u << 29;
constexpr int fwe_region_command(uint32_t word) { return int(word & FWE_REGION_COMMAND); }
// Whether a region word counts in hit-test pass 0 or 1.
constexpr bool fwe_region_in_pass(uint32_t word, int pass) {
    if (word == 0) return false;
    bool pass1 = (word & FWE_REGION_PASS1) != 0;
    if (pass == 1) return pass1;
    return !pass1 || (word & FWE_REGION_BOTH_PASSES) != 0;
}

// Logical colours and the colour map.
constexpr int FWE_COLOURS = 28;
constexpr uint8_t FWE_COLOUR_NONE = 254;  // map entry "none"; as a signed byte it reads -2

// Globals of the viewport layer.
extern ViewportRecord*& fwe_top;           // head of the top-level list
extern ViewportRecord*& fwe_cur;           // current viewport
extern int32_t& fwe_next_handle;           // handle counter, never reused
extern bool& fwe_suspended;
extern bool& fwe_redraw_own_rect;          // fwe_redraw uses the viewport's box (else fwe_clip_rect)
extern bool& fwe_redraw_children;          // cleared while fwe_redraw_alone runs
extern bool& fwe_output;                   // device output on
extern uint8_t fwe_colour_map[FWE_COLOURS];
extern int32_t (&fwe_clip_rect)[4];
extern int32_t& fwe_dash;                  // the viewport layer's current dash mask
extern bool& fwe_device_map_on;            // device colour map in use (a print option)
extern bool& fwe_creating;                 // a viewport is being created

// Handles and lookup.
ViewportRecord* obj_lookup(int32_t handle);
int obj_exists(int32_t handle);
ViewportRecord* obj_find_top(int32_t handle);
int32_t fwe_current();

// Creation, selection, deletion.
int32_t fwe_create_px(const int32_t rect[4], int kind);
// The same for callers that can go on without the viewport: -1 when its record cannot be had
// (the allocator has shown the out-of-memory message).
int32_t fwe_try_create_px(const int32_t rect[4], int kind);
int32_t fwe_create(const float rect[4], int kind);
void fwe_select(int32_t handle);
void obj_delete(int32_t handle);
void fwe_suspend();
void fwe_resume();
int fwe_shutdown();

// Order within the tree.
void obj_bring_to_front(int32_t handle);
void obj_send_to_back(int32_t handle);
void obj_move_to_end(ViewportRecord* vp);
void obj_move_to_start(ViewportRecord* vp);
ViewportRecord* obj_unlink(ViewportRecord* vp);
void obj_append(ViewportRecord* vp, ViewportRecord* member);
void obj_insert_first(ViewportRecord* vp, ViewportRecord* parent);

// Geometry and world window.
void fwe_set_device_rect(int32_t handle, const int32_t rect[4]);
void fwe_set_device_rect_f(int32_t handle, const float rect[4]);
void fwe_rect_to_float(const int32_t rect[4], float out[4]);
void fwe_float_to_rect(const float rect[4], int32_t out[4]);
void fwe_set_world(double x1, double y1, double x2, double y2);
void fwe_set_world_f(float x1, float y1, float x2, float y2);
void fwe_set_world_of(int32_t handle, double x1, double y1, double x2, double y2);
void fwe_set_world_of_f(int32_t handle, float x1, float y1, float x2, float y2);

// Visibility and redraw.
int fwe_is_visible(int32_t handle);
int fwe_show(int32_t handle, int visible, int flags);
int fwe_hide(int32_t handle);
int fwe_redraw(int32_t handle);
int fwe_redraw_alone(int32_t handle);
int fwe_redraw_rect(int32_t handle, const int32_t rect[4]);
void fwe_redraw_in_clip();
void fwe_redraw_in_own_rect();
void fwe_redraw_all();
constexpr int FWE_SHOW_FORCE = 0x4000;

// Other operations.
void fwe_set_region_code(int32_t handle, uint32_t word);
int fwe_run_region(int argument, int32_t handle);
void fwe_reset_buckets(int32_t handle, int build);
void fwe_set_dash(int mask);
void fwe_set_output_enabled(int flag);
int fwe_output_enabled();
void fwe_set_colour_map(int colour, int source);
void fwe_fill_colour_map(int colour, int value, uint8_t map[FWE_COLOURS]);
int fwe_device_colour(int colour, int fallback);
int fwe_colour_or_fallback(int colour, int fallback);
int obj_hit_test(int32_t handle);
int obj_hit_ops(const DisplayBlock* first);

// Maps a logical colour to the palette number to draw with: -2 for none (and for numbers
// outside the palette), else the colour map's entry.
int fwe_map_colour(int colour);

// Puts the viewport layer back to its start-up state (test fixtures); frees the whole tree.
void fwe_reset();
