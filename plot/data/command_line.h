// Command language: "/" menu-path lines and "//" keyword lines met while a file is read.
// (Declarations only until the command-language component is built.)
#pragma once
#include <cstdint>

// Non-zero while a file is read: prompts then take their answers from the file.
extern uint8_t cmd_file_depth;
void cmd_run_line(char* line);
void cmd_run_keyword(char* line);
