// Command language: "/" menu-path lines and command files. Every file the reader reads is also
// a script: a "/" line runs a menu command by the mnemonic letters of its path, a "//" line
// goes to the keyword interpreter (keywords.h). Each read has a level of rights; a read at
// document level asks once before it runs a command that writes files, prints or quits.
#pragma once
#include <cstdint>
#include <string>

#include "plot/platform/win_types.h"

// Non-zero while a file is read: prompts then take their answers from the file.
extern uint8_t cmd_file_depth;
// Menu text of the last command a path found (at most 15 characters, '&' removed).
extern char cmd_command_text[16];
// The date pattern's second table: for each field which of month, day, year it is (the first
// table, the field of each, and the separator are the settings' date order and separator).
extern uint8_t cmd_date_kind_of_field[3];

// Rights of the file being read. Full: setup-folder files, files of hidden or remote runs,
// the program's own files, lines typed at a prompt. Document: everything else.
enum class CmdLevel : uint8_t { full, document };
// The level of the innermost read; with no file read, the level the reader's caller set in
// app_read_full_rights (full at rest). The menu dispatch asks through cmd_allow.
CmdLevel cmd_current_level();
// Whether a line that needs rights may run: always at full level or outside a command file;
// at document level the first such line of a file asks once (default no, asked of the user
// even inside the file, so the file cannot answer it) and the answer holds for that file. A
// refused line is traced (with the command number when there is one) and counted for the
// file's status note.
bool cmd_allow(const char* line, int id = 0);
// The "/" line being run (null outside cmd_run_line), for the question of the dispatch.
const char* cmd_current_line();

// The reader's hooks around each file it reads (nested reads inherit the level, and the
// command text and sign rule are restored when a nested file ends).
void cmd_file_enter(const char* path);
void cmd_file_leave();
// A name read from a file: absolute as it is, relative against the folder of that file.
std::string cmd_resolve_name(const char* name);
// Whether a path is a regular file that can be read (FIFOs, devices and folders are refused
// before they are opened, so a read never hangs).
bool cmd_is_readable_file(const char* path);

// Runs one command line (the token that began with "/").
void cmd_run_line(char* line);
// The command number of a path (letters after the "/") in a menu, 0 when none; sets the
// command text.
int cmd_find_menu_command(const char* path, HMENU menu);
// The pause of the "pause" and "wait" keywords: a countdown of whole seconds, or a wait.
void cmd_pause(float seconds, int wait_for_key);
// Reads an axis reference ("x", "y2", "xp3"): axis 0-2 (-1 none), axes id (0 main,
// 1 alternate, -10 - n private n), private flag.
void cmd_parse_axis_ref(const char* text, int* axis, int* axes_id, int* is_private);
// The "mirror" keyword: first reference, partner distance; the second reference is read next.
void cmd_set_axis_mirror(const char* text, int value);
// Appends an entry before the " |cancel" entry of a list of at most 20; 1, or 0 when full.
int cmd_choice_list_append(const char* text, char** list);
// Date order and separator from a pattern such as "mm/dd/yy".
void cmd_set_date_order(const char* pattern);

void cmd_reset();  // test support

