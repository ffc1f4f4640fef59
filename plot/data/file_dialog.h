// File-name entry: the one prompt for every file name (read from the file in command files,
// the Open or Save box otherwise), the classification of a typed name and its checks, and the
// hooks of the boxes (the equation switch, the format list, the data options of a save).
#pragma once
#include <cstdint>
#include <string>

#include "plot/platform/win_types.h"

// Classes of a typed name.
enum FdlgClass : int {
    FDLG_EMPTY = 0,
    FDLG_FILE = 1,       // an existing file
    FDLG_FOLDER = 2,     // a folder
    FDLG_EQUATION = 3,   // a well-formed equation
    FDLG_NEW_FILE = 4,   // a file that does not exist yet
    FDLG_BAD_EQUATION = 5,
    FDLG_KEYWORD = 6,    // a "//" keyword line
    FDLG_INVALID = 7,
};
// Modes of the prompt.
constexpr int FDLG_SAVE = 1, FDLG_OPEN_DATA = 2, FDLG_OPEN_EXISTING = 4;
// Answer sizes: 150 characters, in mode 2 with multi-line equations 850 more.
constexpr int FDLG_ANSWER_MAX = 150, FDLG_EQUATION_EXTRA = 850;

struct FileDialogState {
    int name_class = FDLG_EMPTY;  // of the last checked name
    int mode = FDLG_OPEN_DATA;
    uint8_t browse = 0;           // "b": existing data files open in the data table
    uint8_t equation_mode = 0;
    uint8_t input_asking = 0;     // the `input` keyword asks (a save name is not questioned)
    uint8_t format_chosen = 0;    // "f" chose a format in this prompt
    uint8_t cancelled = 0;        // the last prompt was cancelled
    int status_text = 0;          // a status text to show with the next prompt (782), 0 none
    uint8_t save_extras = 0;      // the save writer asks for the Save box's data options
    uint8_t quiet = 0;            // classifying while typing: no error messages
    std::string resolved;         // the last checked name, resolved
    std::string last_message;     // the component's last own message (log and tests)
    HWND dialog = nullptr;        // the box while it runs
    std::string box_folder;       // the folder the box shows (typed names are in it)
    std::string box_title;        // the prompt: the caption of a box without a template
    std::string filter_text = "*.*";  // the remembered filter ...
    int filter_index = 0;             // ... its index (0 none chosen yet) ...
    int filter_mode = 0;              // ... and the mode they belong to
    int last_posted = 0;          // a command the box asked for when it ended (117, 259)
};
extern FileDialogState& fdlg_state;

// The file-name prompt. name holds the pre-filled answer and receives the answer (size is its
// buffer size). Returns the class of the answer, 0 when nothing was chosen.
int fdlg_ask_file_name_full(const char* prompt, char* name, int size, int spare, int mode);
int fdlg_ask_file_name(const char* prompt, char* name, int size, int mode);
// Validates a typed name in the mode of the running prompt (dialog may be null); 1 accepts it.
// An accepted existing or new file is replaced by its resolved name.
int fdlg_check_typed_name(HWND dialog, char* name, int notification);
// Classifies a name in a mode; resolved receives the name resolved against its folder.
int fdlg_classify_name(const char* name, std::string* resolved, int mode, HWND dialog);
// The name against the folder that names are read from: absolute names as they are; inside a
// file relative to that file's folder; typed relative to the data folder.
std::string fdlg_resolve(const char* name);
bool fdlg_folder_exists(const char* name);
// "[name]" (an old list entry) becomes name; a leading "cd " is dropped.
void fdlg_unbracket(char* name);
bool fdlg_is_bracketed(const char* name);
// The first 3 characters, "..." and the tail from a folder separator, to fit width characters.
std::string fdlg_shorten_path(const char* path, int width);
// "Overwrite <name>?" (with an extra line when given); the answer letter, 'y' when no such file.
char fdlg_ask_overwrite(const char* name, const char* extra);
// The file-name pattern the file box currently shows (such as "*.dat").
const char* fdlg_file_pattern();
// Runs the Open or Save box of the prompt's mode; buffer (length bytes) holds the proposed name
// and receives the answer. Returns the class of the answer, 0 when cancelled.
int fdlg_run_dialog(char* buffer, int length, const char* initial_folder);
// The filter list of the box ("label\0pattern\0...\0\0"): "All files (*.*)", and in the open
// modes the file-types text as a second entry; returns the number of entries.
int fdlg_build_filter(const char* types, std::string* filter, int format_text_id);
// Shows the file or the equation controls of the Open box and moves the text between them.
void fdlg_switch_mode_controls(HWND dialog);
UINT_PTR fdlg_open_hook(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
UINT_PTR fdlg_save_hook(HWND dialog, UINT message, WPARAM wp, LPARAM lp);

void fdlg_reset();  // test support
