// Graph model: the GraphRecord of one graph (also used as an axes record), the page list and
// the minimised list of graphs, and construction, freeing and list operations of graphs.
#pragma once
#include <cstdint>
#include <vector>

#include "plot/platform/win_types.h"

struct CurveRecord;
struct NoteRecord;
struct ArrowRecord;
struct ManualTicRecord;

// Graph kinds; 100 and above are the 3-D kinds.
enum : int32_t { GRAPH_XY = 0, GRAPH_CONTOUR = 1, GRAPH_POLAR = 2, GRAPH_SURFACE = 100, GRAPH_XYZ = 102 };

// Range slots: 0 x min, 1 y min, 2 x max, 3 y max, 4 z min, 5 z max.
// Plain and trivially copyable: records are copied and compared byte for byte.
struct GraphRecord {
    int32_t frame_vp;
    int32_t plot_vp;
    int32_t title_obj[4];
    int32_t restore_rect[4];
    int32_t axis_obj[3];
    int32_t axis_aux_obj[3];
    int32_t grid_obj[3];
    int32_t legend_vp;
    int32_t box3d_obj;
    int32_t kind;
    float text_height;
    float rotation[9];
    float legend_pos[2];
    float legend_pos_saved[2];
    int32_t legend_on;
    int32_t tic_length_set;
    int32_t tic_length;
    int32_t legend_inside;
    uint8_t modified;
    uint8_t perspective;
    uint8_t contour_mode;
    uint8_t hidden_lines;
    uint8_t shadow;
    uint8_t box_mode;
    uint8_t grid_on;
    uint8_t border;
    uint8_t rotate_x_labels;
    uint8_t grid_density[3];
    uint8_t axis_hidden[3];
    int32_t minor_div[3];
    uint8_t major_tics[3];
    uint8_t minor_tics[3];
    uint8_t auto_end[6];
    uint8_t auto_tics[3];
    uint8_t log_exp_labels[3];
    uint8_t exp_notation[3];
    int32_t axes_sel[3];
    int32_t axis_role[3];
    uint8_t reversed[3];
    uint8_t date_mode[3];
    int32_t private_room[2];
    int32_t axis_pos_px[3];
    int32_t label_pos_px[3];
    int32_t linear[3];
    int32_t log_label_decades[3];
    double time_offset;
    int32_t base_day;
    int32_t tic_first_units[3];
    int32_t tic_step_units[3];
    int32_t tic_count[3];
    int32_t tic_exponent[3];
    int32_t label_digits[3];
    float tic_spacing[3];
    float colour_range[2];
    float extent_f[6];
    float range_f[6];
    double extent[6];
    double range[6];
    double tic_range[6];
    float axis_pos_value[3];
    uint8_t axis_pos_code[3];
    int8_t mirror_code[3];
    int16_t mirror_pending[3];  // 134 = none; wider than a byte so the sentinel fits
    uint8_t mirror_colour[3];
    uint8_t polar_side[3];
    char* titles[6];
    char* file_name;
    CurveRecord* curves;
    NoteRecord* notes;
    ArrowRecord* lines;
    ManualTicRecord* manual_tics[3];
    GraphRecord* mirror_partner[3];
    GraphRecord* alternate;
    GraphRecord* owner;
    GraphRecord* prev;
    GraphRecord* next;
    int32_t icon_obj;
    int32_t chrome_obj[6];
    int32_t page_rect[4];  // frame rectangle in window pixels when the page positions were stored
    float page_text_size;  // text size on the page (points)
};

constexpr int16_t GRAPH_NO_MIRROR = 134;

// Page state.
extern GraphRecord*& graph_current;
extern GraphRecord*& graph_page_list;
extern GraphRecord*& graph_minimised_list;
extern uint8_t& graph_closing_all;
extern uint8_t& graph_auto_new;
extern uint8_t& graph_tile_minimise;
// The current kind flag for 3-D display and the grid flag, kept in step with the graph.
extern uint8_t& graph_3d_mode;
extern uint8_t& graph_grid_flag;
// The "mem_check" keyword: free graph by graph even at shutdown.
extern uint8_t& graph_mem_check;

GraphRecord* graph_new_record();
void graph_free_record(GraphRecord* graph);
void graph_free_curves(CurveRecord* first);
void graph_list_unlink(GraphRecord* graph, GraphRecord** head);
void graph_list_append(GraphRecord* graph, GraphRecord** head);
void graph_list_push_front(GraphRecord* graph, GraphRecord** head);
void graph_view_next();
GraphRecord* graph_select_by_number(int flags);
void graph_delete(int ask);
void graph_close_all(int ask);
void graph_sync_menus();
void graph_paint_background();

// The strips of rectangle r that no graph from g onwards covers, in the order they are painted.
void graph_background_strips(RECT r, const GraphRecord* g, std::vector<RECT>* out);
// Number of graphs in the page list.
int graph_count();
// Whether any curve of any graph (and the pending curve) other than `self` uses this chain.
bool graph_chain_in_use(const void* first_block, const CurveRecord* self);
// Drops every graph and page state (used at start-up and by the tests).
void graph_reset();

// Makes a graph the current one (flags as the window list passes them).
void graph_make_current(GraphRecord* graph, int flags);
