// Curve picking and the curve menu: curves of the current graph found by id, picked by Space,
// chosen from a list or by digit tags, described for lists and the status line, deleted (the
// data kept for curves that share them and for undo), and the popup menu of a curve.
#pragma once
#include <cstdint>

struct CurveRecord;

constexpr int CRV_DESCRIBE_MAX = 80;
constexpr int CRV_LIST_PROMPT_MAX = 30;  // entries (cancel included) the ordinary prompt list shows
constexpr int CRV_BLINK_MS = 120;        // time between two flashes of the picked curve

// Digit tags live in eqn_tag_curve (plot/analysis/equation.h): tag 0 the key commands' curve.
extern uint8_t crv_tags_on;        // "tag a": the tags are bound again by lookups
extern CurveRecord* crv_picked;    // the curve Space picked last
extern uint8_t crv_key_wait;       // Space picking waits for its end key
extern int crv_end_key;            // the key that ended it (1 Delete)
extern long crv_pick_loop_turns;   // messages taken by the pick loop (test support)

CurveRecord* crv_find(int32_t id);
// For callers that pass an id they have just taken from the current record's list: a missing
// id is an internal fault and ends the program.
CurveRecord* crv_find_or_abort(int32_t id);
void crv_unlink(CurveRecord* curve);
void crv_describe(char* out, int32_t id, int with_file, int with_column, int with_tag);
int crv_delete(int32_t id);
void crv_unlink_and_free(int32_t id);
void crv_free_record(CurveRecord* curve);
void crv_status_text(int32_t id, const char* text);
CurveRecord* crv_next(int for_keys);
void crv_pick_previous();
void crv_select_by_key();
// Ends a running Space pick with this key (the window procedure, Cut 'p' and Copy 'o').
void crv_key_wait_end(int key);
int32_t crv_choose(const char* word, int allow_all);
void crv_init_tags();
int crv_confirm(const char* format, const char* word, int no_undo, int force);
void crv_popup(int32_t id, int key);
// Moves a curve's data by a drag: the ends of the drag as data values (x1, y1, x2, y2); on a
// logarithmic axis the values are multiplied by end / start instead of shifted.
void crv_shift_data(int32_t id, float x1, float y1, float x2, float y2, int log_x, int log_y);
void crv_shift_drag(int32_t id);
// The band of a curve move: the selected curve's drawing moved by the band's extent.
void crv_draw_shifted(const int32_t band[4], int colour);

void crv_reset();  // test support
