// Start-up: the command line and the environment, the program's folders and file paths, the
// debug log, the window classes, the settings file read into the SettingsBlock, the main
// window, and the start-up files (attribute file, profile, the files named on the command
// line). The message loop that follows is main_loop; the way out is shutdown.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "plot/platform/win_types.h"

// Start-up state.
extern uint8_t app_started;          // set first thing in app_main
extern int32_t app_busy_depth;       // 0: the program is idle
extern uint8_t app_embedded;         // -embedding: no save questions, no settings written
extern uint8_t app_api_mode;         // remote-controlled (-api, -ret, -run=, -nomenu, -cap=)
extern uint8_t app_no_menu;          // -nomenu: no menu, a sizing frame only
extern uint8_t app_show_window;      // cleared by -noshow: a hidden run
extern uint8_t app_restore_folder;   // cleared by -cwd
extern std::string app_caption;      // -cap=: replaces the program name in the title
extern bool app_caption_set;
extern std::string app_run_file;     // -run=: the file remote control loads
extern int8_t app_focus_mode;        // 1 take the focus, 0 leave it, -1 give it back
extern HWND app_return_window;
extern uint8_t app_start_minimised;
extern uint8_t app_compat_v41;       // profile word "v41"
extern uint8_t app_is_win95, app_is_nt, app_is_win32s;
extern float app_coord_limit;
extern FILE* app_log_file;           // the debug log, open while DBG is set
extern HWND app_main_window;
extern HACCEL app_accelerators;      // qmAcc
extern int app_exit_status;
extern uint8_t app_read_full_rights; // the file being read may run every command
extern std::string app_reading_file; // the start-up file being read
extern UINT app_native_format;       // the clipboard format "qmNative"
extern HMENU app_menu_qm, app_menu_qmw;  // the two main menus once loaded          // 1 when a named file failed or the settings were not written

// Folders (each with a trailing '/') and the program's file paths.
extern std::string app_program_dir, app_setup_dir, app_temp_dir;
extern std::string app_profile_path, app_attrib_path, app_settings_path, app_help_path;
enum AppScratch { QM_FIT, QM_FFT, QM_CAL, QM_PRN, QM_TMP, QM_TM2, QM_TBL, QM_RES, QM_WMF, QM_SCRATCH_COUNT };
extern std::string app_scratch_path[QM_SCRATCH_COUNT];
extern const char* const app_scratch_name[QM_SCRATCH_COUNT];

// The start-up file list: 0 the attribute file, 1 the profile, 2.. the named files (at most 8).
constexpr int APP_STARTUP_MAX = 10;
extern std::string app_startup_files[APP_STARTUP_MAX];
extern int app_startup_count;

// The number output formats ("%1.6g " and "%1.6g  " with the default digits).
extern char app_number_format[2][24];

// The settings rectangle read at start-up (a remote-controlled run writes it back unchanged),
// and the data folder remembered in the settings file.
extern RECT app_startup_rect;
extern std::string app_data_folder;

// Longest path the program takes.
constexpr size_t APP_PATH_MAX = 4096;

int app_main(int argc, char** argv);
// The environment, the folders and the argv words; false when a word was refused.
bool app_parse_command_line(int argc, char** argv);
// Builds the setup-folder paths when a setup folder is given (start-up entries 0 and 1) and
// the scratch paths when a temp folder is given; false when a folder is too long.
bool app_build_file_paths(const char* setup_folder, const char* temp_folder);
bool app_join_path(const std::string& folder, const char* name, std::string* slot);
bool app_register_classes(HINSTANCE instance);
bool app_create_main_window(HINSTANCE instance, int show_command);
void app_read_profile_switches();
void app_set_number_formats();
void app_finish_startup();
void app_load_startup_files(int no_open_prompt);
void app_return_focus(const char* text, int now);
// Swaps the program's own and the standard main menu (offset 76 follows).
void app_swap_main_menu();
// The debug log in the private temp folder (DBG set); never through a link.
void app_open_debug_log();
// A message of start-up: on standard error (and the trace) in a hidden run, else a box.
void app_message(const char* text);
// The main window's page area: the window background viewport's box.
void page_area_rect(RECT* out);

// Back to the state before app_main (tests).
void app_startup_reset();
