// Curve model: the CurveRecord of one data set, its chain of DataBlocks, the style fields and
// style tables, the pending curve that a read fills, and the Style-menu defaults and restyling.
#pragma once
#include <cstdint>

#include "plot/platform/win_types.h"

struct GraphRecord;
struct ColumnStyleNode;
struct ColumnNameNode;
struct ContourPiece;

// Special data values stored in curve data.
constexpr float DATA_MISSING = 3.4e38f;
constexpr float DATA_INF_PLUS = 3.4028e38f;
constexpr float DATA_INF_MINUS = -3.4028e38f;

// One link of a curve's data: rows x values_per_row floats, row after row.
struct DataBlock {
    int32_t rows;
    float* data;  // pool-3 block
    DataBlock* next;
    DataBlock* prev;
};

// Plain and trivially copyable (records are copied and compared byte for byte); the fields keep
// the order of the record's layout.
struct CurveRecord {
    uint8_t style;  // 0-13 built in, 14 custom, 255 automatic
    int8_t line_weight;
    uint8_t mark_char;
    uint8_t custom_mark;
    uint8_t custom_dash;
    uint8_t custom_colour;
    uint8_t eqn_log;
    uint8_t contours_stale;
    int32_t id;
    void* plot_cache;
    int32_t kind;
    int32_t fit_note_id;
    int32_t mark_every;
    int32_t axes[3];
    uint8_t connect;  // 2 = take the global defaults when finished
    uint8_t marks;
    uint8_t dashed;
    uint8_t bars;
    uint8_t x_error_bars;
    uint8_t y_error_bars;
    uint8_t value_type;
    int8_t value_size;
    uint8_t fast_ok;
    uint8_t sorted_x;
    int32_t read_options[5];
    int32_t col_x, col_y, col_z;
    int32_t col_err1, col_err2;
    int32_t col_colour;
    int32_t col_date;
    int32_t col_time;
    int32_t values_per_row;
    int32_t computed_points;
    uint8_t computing_range_axes;
    uint8_t degrees;
    int8_t decimals;
    double date_base;
    float constants[4];
    float legend_y;
    float extents[6];
    float err_extents[6];
    float colour_range[2];
    float min_positive[3];
    char* source;
    char* legend;
    char* column_def;
    GraphRecord* private_axes;
    ColumnStyleNode* column_styles;
    ColumnNameNode* column_names;
    ContourPiece* contour_pieces;
    DataBlock* blocks;
    CurveRecord* next;
};

// The style fields of a curve, as one value.
struct CurveStyle {
    uint8_t style;
    int8_t line_weight;
    uint8_t mark_char;
    uint8_t custom_mark;
    uint8_t custom_dash;
    uint8_t custom_colour;
    int32_t mark_every;
    uint8_t connect, marks, dashed, bars, x_error_bars, y_error_bars;
};

// The pending curve of the reader and its current block.
extern CurveRecord*& cstyle_pending_curve;
extern DataBlock*& cstyle_pending_block;

// Global style defaults (Style menu).
extern uint8_t &cstyle_default_marks, &cstyle_default_connect, &cstyle_default_dash;
extern uint8_t &cstyle_default_bars, &cstyle_default_x_errors, &cstyle_default_y_errors;
// Set while the curve menu cycles a curve's style: the defaults are then not applied.
extern uint8_t& cstyle_cycling;
// First curve id finished since the data table cleared its mark (0 none).
extern int32_t& cstyle_first_new_id;
// Test support: drops the pending curve and gives the curve model its start-up state.
void cstyle_reset();

int cstyle_new_curve_record();
int cstyle_finish_curve();
// Ends the batch of curves finished while a file is read: the graph-wide figures that waited
// are brought up to date. The reader calls it before every command of the file and at its end.
void cstyle_read_batch_end();
// Walks over all curves of a graph made while finishing curves (test support: a read of many
// data sets makes a fixed number of them).
extern long& cstyle_graph_passes;
void cstyle_add_curve_command();
void cstyle_apply_defaults(CurveRecord* curve);
void cstyle_restyle(CurveRecord* curve, int all);
void cstyle_restyle_curve(int id);
void cstyle_restyle_all();
int cstyle_colour(const CurveRecord* curve);
uint16_t cstyle_dash_mask(const CurveRecord* curve);
int cstyle_mark_type(const CurveRecord* curve);
void cstyle_select_dash(const CurveRecord* curve);
void cstyle_toggle_flag(uint8_t* flag);
void cstyle_toggle_marks();
void cstyle_toggle_connect();
void cstyle_toggle_dash();
void cstyle_toggle_bars();
void cstyle_toggle_error_bars();
void cstyle_check_style_menu();

CurveStyle cstyle_get(const CurveRecord* curve);
void cstyle_set(CurveRecord* curve, const CurveStyle& style);
// Style number a new curve of the current graph gets (least used; ties to the lowest).
int cstyle_choose_style(const GraphRecord* graph, const CurveRecord* curve);
// Allocation of curve records and data blocks (records zero-filled).
CurveRecord* cstyle_alloc_curve();
DataBlock* cstyle_alloc_block(int rows, int values_per_row);
void cstyle_free_chain(DataBlock* first);
// Frees what a curve owns (texts, lists, private axes, and its data unless another curve
// shares the chain); the record itself is left to the caller.
void cstyle_free_curve_contents(CurveRecord* curve);
// Frees the pending curve (if any) with everything it owns.
void cstyle_drop_pending();

