// Display lists: every primitive drawn into a viewport is also recorded as a small operation,
// so that repaints replay the recorded operations instead of recomputing graphs. A 4 x 4 bucket
// grid spreads short primitives over cells so a small repaint visits only the cells it touches.
#pragma once
#include <cstddef>
#include <cstdint>

struct ViewportRecord;

// The operation code of a recorded drawing operation.
enum class DrawOpcode : uint8_t {
    Point = 0,
    Line = 1,
    FillRect = 2,
    FrameRect = 3,
    Colours = 4,
    Char = 5,
    Font = 6,
    Nop7 = 7,
    Ellipse = 8,
    FilledEllipse = 9,
    LineTo = 10,
    LineTo2 = 11,
    TextRun = 12,
    QuadHalf = 13,
    PolylineStart = 14,
    Weight = 15,
    HitTest = 16,
    Toolbar = 17,
    Nop18 = 18,
    Marker = 19,
    PointRgb = 20,
    Polyline = 21,
    Bevel = 22,
    DashShift = 23,
    RotateHandles = 24,
    RotatedFrame = 25,
    TextRotation = 26,
    RotationCentre = 27,
    RotatedFill = 28,
    GridMode = 29,
    UserRgb = 30,
};
constexpr int DL_LAST_OPCODE = 30;
constexpr int DL_OPS_PER_BLOCK = 20;
constexpr int DL_POLY_POINTS = 504;  // capacity of a polyline block

// One link of a display list: up to 20 recorded operations.
struct DisplayBlock {
    uint8_t count;  // ops stored, 0..20 (20 = full)
    DisplayBlock* next;
    DrawOpcode op[DL_OPS_PER_BLOCK];
    int8_t colour[DL_OPS_PER_BLOCK];
    int32_t pen[DL_OPS_PER_BLOCK];      // dash mask at recording, or operation data
    int32_t v[DL_OPS_PER_BLOCK][4];     // x1, y1, x2, y2, or 16 bytes of text (op 12)
};
// A polyline block has the same head and holds up to 504 (x, y) points from the operand area on.
constexpr size_t DL_BLOCK_HEAD = offsetof(DisplayBlock, v);
constexpr size_t DL_POLY_BLOCK_SIZE = DL_BLOCK_HEAD + DL_POLY_POINTS * 2 * sizeof(int32_t);
inline int32_t* dl_points(DisplayBlock* b) { return &b->v[0][0]; }
inline const int32_t* dl_points(const DisplayBlock* b) { return &b->v[0][0]; }

// Spatial index of a viewport's display list; cell index = column * 4 + row.
struct BucketGrid {
    int32_t xcut[4];
    int32_t ycut[4];
    DisplayBlock* first[16];
    DisplayBlock* cur[16];
    // Line-weight changes (op 15) go to the general list, which replays before and apart from
    // the cells, each replay starting at the caller's weight. So the sum of the changes in the
    // general list is kept, and each cell gets the difference recorded ahead of the next op it
    // receives, so that its ops replay at the weight they were drawn with.
    int32_t weight_general;
    int32_t weight_cell[16];
    int32_t weight_colour;  // colour of the last change, which the cells' copies carry
};

// Recording state.
extern bool& dl_recording;
extern bool& dl_bucket_mode;
extern bool& dl_join_lines;

// Cuts of a grid over a device box, and the column/row a coordinate falls into.
void dl_bucket_cuts(const int32_t box[4], int32_t xcut[4], int32_t ycut[4]);
int dl_bucket_index(const int32_t cut[4], int32_t value);

void dl_record(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour, int op);
void dl_record_with_pen(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour, int32_t pen,
                        int op);
void dl_record_with_pen_r(const int32_t r[4], int colour, int32_t pen, int op);
// Records a run of text as op 12 pieces (used by the rich-text drawer).
void dl_record_text(int32_t x, int32_t y, const char* text, int n, int colour);
DisplayBlock* dl_new_block(size_t size);
void dl_build_buckets(ViewportRecord* vp);
void dl_clear(int32_t handle);
void dl_clear_cells(BucketGrid* grid);
void dl_free_chain(DisplayBlock* first);
void dl_copy_polylines(int32_t source, int32_t target, int colour);
void dl_play(const DisplayBlock* first);

void draw_repaint_rect(ViewportRecord* vp, const int32_t rect[4]);
void draw_repaint_tree(ViewportRecord* first, const int32_t rect[4]);
void draw_replay_viewport(ViewportRecord* vp, const int32_t rect[4]);
void draw_set_clip(const int32_t rect[4]);

// Bytes held by a viewport's display list (blocks and grid).
size_t dl_bytes(const ViewportRecord* vp);

// Resets the recording state (test fixtures).
void dl_reset();
