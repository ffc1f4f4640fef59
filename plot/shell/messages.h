// Message boxes, multi-line messages, busy boxes over the graph and the Yes/No/Cancel question.
// While a command file runs (or messages are off) boxes are not shown: their texts go to the
// trace, and in a hidden run to standard error, and questions take their defaults.
#pragma once
#include <cstdint>

constexpr const char* MSG_CAPTION = "Quilmera";
constexpr int MSG_MAX_LINES = 12;

extern uint8_t msg_force_in_file;  // boxes are shown even while a command file runs
extern uint8_t msg_box_mode;       // 1: multi-line messages are boxes; 0: busy boxes over the graph
extern uint8_t msg_status_mode;    // single-line messages go to the status line

int msg_box(const char* text);      // IDOK, or 0 when not shown
int msg_box_id(int text_number);    // a string-table text (at most 255 characters)
int msg_printf(const char* format, ...);  // at most 119 characters, the program's formatter
// At most 12 lines (more are dropped). Returns the box's answer, or the busy box in box mode 0.
int msg_lines(int count, ...);
int msg_concat3(const char* a, const char* b, const char* c);  // one line of at most 79

// Busy boxes: a viewport over the page; 0 when none was drawn.
int32_t msg_busy(const char* text);
int32_t msg_busy_id(int text_number);        // at most 147 characters
int32_t msg_busy_computing(const char* name);  // "computing %s..."
void msg_busy_clear(int32_t box, int refresh);
// The busy box of several lines (what msg_lines draws in box mode 0).
int32_t msg_busy_lines(const char* const* lines, int count);

// The answer buffer gets "y", "n", or stays empty with ask_cancelled set. Returns IDYES, IDNO,
// IDCANCEL, or 0 when no box was shown.
int msg_yes_no_cancel(const char* text, char* answer, int style);

// Whether no box may be shown now: a command file runs (unless forced), messages are off, or a
// remote load runs.
bool msg_suppressed();
// Whether a box can reach a user: the program runs and its window is shown (not a hidden run).
bool msg_user_present();
// A message nobody sees: to the trace, and in a hidden run to standard error.
void msg_report_unshown(const char* text);

void msg_reset();  // test support

// Calls into other components (app_started and app_show_window: plot/shell/startup.h).
extern uint8_t app_messages_on;  // cleared during start-up files and some reloads
extern uint8_t remote_running;   // remote loads in progress
bool msg_status_and_wait(const char* text, int milliseconds);  // true when a key ended the wait
const char* res_string(int number);  // string-table text, or null
