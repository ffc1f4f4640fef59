// Selection and edit verbs: the selected object and its blinking highlight, the verbs of the
// Edit and Add menus applied to an object kind (from the selection, a one-item choice or the
// kind popup), and the curve command dispatcher that every curve-directed command goes through.
#pragma once
#include <cstdint>

struct DisplayBlock;
struct GraphRecord;

// Selection kinds.
enum : int8_t {
    SEL_NONE = 0, SEL_PAGE_GRAPH = 1, SEL_CURVE = 2, SEL_X_AXIS = 3, SEL_Y_AXIS = 4, SEL_NOTE = 5,
    SEL_LINE = 6, SEL_PAGE = 8
};
// Verbs (and curve operation numbers of crv_run_command).
enum : uint8_t {
    VERB_ADD = 0, VERB_TITLE = 1, VERB_DELETE = 2, VERB_MOVE = 3, VERB_RESTYLE = 4, VERB_NEXT = 5,
    VERB_TRANSFORM = 13
};
// Kinds of the kind popup, in the order of the enable list and of "gcxyzalt".
enum : int {
    KIND_GRAPH = 0, KIND_CURVE, KIND_X, KIND_Y, KIND_Z, KIND_NOTE, KIND_LINE, KIND_TIC, KIND_COUNT
};
constexpr int SEL_POPUP_FIRST = 929;  // popup id of the graph item; 929 + kind index
constexpr const char* SEL_KIND_LETTERS = "gcxyzalt";

// The one program-wide selection.
struct SelectionState {
    int32_t object_id;        // viewport handle of the selected object; 0 none; -1 page view cleared
    int8_t kind;              // SEL_ kinds; -1 or 0 none
    uint8_t pending_verb;     // verb waiting for its object, or a curve operation number
    uint8_t axis_choice[3];   // check marks of the x, y, z items of the kind popup
    int8_t mode;              // -1 none, 0 x axis, 1 y axis, 3 a page graph
    int32_t highlighted;      // handle whose drawing blinks, 0 none
    DisplayBlock* blink_block;  // current block of the blink
    uint8_t blink_cell;       // 0-15 bucket cell, 16 the general list
    int32_t blink_owner;      // the object whose lists the cursor walks
    int32_t frame_id;         // frame drawn around a selected note or graph (parked when empty)
    uint8_t frozen;           // while non-zero sel_set changes nothing
    uint8_t enabled[KIND_COUNT];
    uint8_t last_kind;        // the last applicable kind of the enable list
    int32_t chosen_item;      // 929-936 picked in the kind popup, -1 none
    int32_t chosen_axis;      // 0 x, 1 y, 2 z, 3 graph; -1 none
};
extern SelectionState sel_state;
extern uint8_t sel_blink_enabled;  // the blink flag: highlights flash while set

// Applicability of verbs and axis commands per graph kind: bits 0x80 graph, 0x40 curve,
// 0x20 x, 0x10 y, 0x08 z, 0x04 note, 0x02 line, 0x01 tic.
const uint8_t* sel_table_for_kind(int graph_kind);

void sel_set(int32_t id, int32_t highlight, int kind);
void sel_clear_highlight();
void sel_blink_start(int32_t object);
void sel_blink_step();
// The selected curve's id when a curve is selected and still exists in the current graph, else 0.
int32_t sel_selected_curve();

int sel_applicable_kinds(int verb);
void sel_ask_kind(int verb);
int sel_which_axis(int command);
void sel_set_axis_choice(int axis, int value);
void sel_run_graph_verb();
void sel_axis_verb(int dimension);
void sel_note_verb();
bool sel_file_may_delete_notes();
void sel_line_verb();
void sel_tic_verb();
void sel_transform_command();
void sel_next_command();
void sel_restyle_command();
int sel_use_axes_record(int dimension, int axis_kind);
void sel_back_to_owner();

// Curve commands.
void crv_run_command(int operation);
void crv_named_command(int operation, const char* verb_name);
// Moves a curve up (17) or down (18) among the curves with a legend text; 1 when it moved.
int crv_move_in_legend(int32_t id, int direction);

// Refresh the enabled edit verbs (the menu-state refresh does it once it exists).
void sel_update_verbs();

void sel_reset();  // test support
