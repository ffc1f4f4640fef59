// Message boxes and prompts (only what other components call so far).
#pragma once

#include <cstdint>

int msg_box(const char* text);
int msg_box_id(int text_number);
int msg_lines(int count, ...);  // count texts, shown as one message of that many lines
int msg_yes_no_cancel(const char* text, char* answer, int style);  // answer "y", "n" or ""
// Set when the last prompt was cancelled.
extern uint8_t ask_cancelled;
// A text answer (the buffer holds the default); 0 when cancelled.
int ask_string(const char* prompt, char* answer, int max);
// A choice among "key|text" entries separated by blanks; 0 when cancelled.
int ask_choice(const char* prompt, char* answer, int max, const char* choices, int kind);
// A busy box over the graph; cleared (and deleted) by msg_busy_clear.
int32_t msg_busy(const char* text);
void msg_busy_clear(int32_t box, int refresh);
// A text answer (the buffer holds the default); 0 when cancelled.
int ask_text(const char* prompt, char* buffer, int max);
// A busy message shown until busy_hide.
void busy_show(const char* text);
void busy_hide();
