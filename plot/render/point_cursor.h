// Point cursors: ten slots that walk a curve's data blocks point by point through its column
// map, with implicit x or y, grid curves, missing points, the date-plus-time column and the
// plot box, so that drawing and every analysis tool read points the same way.
#pragma once
#include <cstdint>

struct CurveRecord;
struct DataBlock;

constexpr int PTS_SLOTS = 10;

struct PointCursor {
    int32_t curve_id;
    DataBlock* block;  // null when exhausted
    int32_t row;
    int32_t point_counter;
    int32_t delivered;
    int32_t col_x, col_y, col_z;
    int32_t stride;
    uint8_t grid;
    float box[4];  // x min, y min, x max, y max
    // Rows of the blocks before the current one (grid y and backward steps need it).
    int32_t rows_before;
    CurveRecord* curve;
    uint8_t swapped;
};

// Grid walk modes (set by tools while they run).
enum : uint8_t { PTS_GRID_NORMAL = 0, PTS_GRID_ROW = 1, PTS_GRID_COLUMN = 2, PTS_GRID_COLUMN_Z = 3 };

extern PointCursor (&pts_slots)[PTS_SLOTS];
// Outputs of the last step of any slot.
extern float &pts_z, &pts_colour, &pts_err1, &pts_err2, &pts_time_added;
extern uint8_t& pts_inside;  // slot 0: the last point lay inside the plot box
// Options set by the callers while they run.
extern uint8_t& pts_deliver_all;
extern uint8_t& pts_keep_missing;  // the save writer writes inline data
extern uint8_t& pts_interpolate;
extern uint8_t& pts_grid_walk;
extern uint8_t& pts_moved_curve;   // the chain walk moved to another curve
extern int32_t& pts_interp_failures;
extern int32_t& pts_grid_col;

int pts_open_slot(int id, int swap, int n);
int pts_open(int id, int swap);
int pts_open_chain(int id, int swap);
int pts_next(float* x, float* y);
int pts_next_in_chain(float* x, float* y);
int pts_next_at_x(float* x, float* y, int n, float wanted_x);
int pts_advance(float* x, float* y, int n, int write, int step);
int pts_store_next(float x, float y);
int pts_write_point(CurveRecord* curve, int index, float x, float y);
int pts_position();
void pts_seek(int n);
void pts_step(int n);
void pts_skip_grid(int n);
int pts_interpolate_y(float wanted_x, float* y, int n);
int pts_count_in_box(int id);
int pts_curve_rows(int id);
void pts_reset();

