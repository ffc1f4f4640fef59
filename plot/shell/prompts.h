// Message boxes and prompts (only what other components call so far).
#pragma once

int msg_box(const char* text);
int msg_box_id(int text_number);
int msg_lines(int count, ...);  // count texts, shown as one message of that many lines
int msg_yes_no_cancel(const char* text, char* answer, int style);  // answer "y", "n" or ""
