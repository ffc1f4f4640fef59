// The prompt engine: one call asks for a text, a number (with a spinner) or a choice, as a
// dialog, a popup menu or a list page; while a command file runs (or answer words are queued)
// the same call takes its answer from the reader's next token instead.
#pragma once
#include <cstdint>

#include "plot/platform/win_types.h"
#include "plot/data/file_dialog.h"
#include "plot/shell/messages.h"

struct DRAWITEMSTRUCT;

// A null-terminated array of choice entries: "key|label"; markers: '&' mnemonic, '!' first
// (blank key), '@' checked (the rest is not shown), '#' / '?' samples. " |cancel" stands for
// cancelling and is never shown.
using ChoiceList = const char* const*;
extern const char* const ask_yes_no[];  // "y|yes", "n|no": the Yes/No/Cancel box

constexpr int ASK_LEVELS = 4;
constexpr int ASK_KIND_DIALOG = 0, ASK_KIND_POPUP = 1, ASK_KIND_LIST = 2;
constexpr int ASK_VALUE_FILE = 2, ASK_VALUE_FILE_SAVE = 104, ASK_VALUE_COLUMNS = 10;
// Equation prompts with stored equations ("add >>" and "<< del"): the curve fit and the transform.
constexpr int ASK_VALUE_FIT = 8, ASK_VALUE_XFORM = 9;
constexpr int ASK_POPUP_FIRST = 945;  // command of choice 0 of a popup prompt
constexpr int ASK_POPUP_PROMPT = 944;  // the prompt text's own item ("new")
constexpr int ASK_ENTRY_SIZE = 50, ASK_ENTRY_BLOCK = 600, ASK_ENTRY_MAX = 11;

// Spinner flags.
constexpr int32_t ASK_SPIN_KEEP_INITIAL = 1;  // an answer equal to the initial value stays
constexpr int32_t ASK_SPIN_INTEGER = 2;       // the value is truncated to an integer

// One nesting level of the prompt engine, zero-filled when made.
struct PromptLevel {
    const char* name;        // profile key of the remembered answers
    uint8_t popup;           // the level shows a popup menu
    HWND window;             // the level's dialog
    uint8_t saved_crosshair, saved_markup;
    uint8_t popup_answer;    // index of the chosen popup item
    uint8_t spinner;         // 1: the answer is a number with a spinner
    uint8_t repeat_limit, repeat_count;
    uint32_t step_multiplier;
    int32_t spinner_flags;
    int32_t list_selection;  // -1 none
    int32_t popup_pos[2];
    uint16_t first_repeat_delay;
    float initial, step, minimum, maximum;
    ChoiceList choices;
    HWND edit, list, page;
    // What the handlers need of the call.
    const char* prompt;
    const char* upper;
    char* answer;
    int max;
    int value_code;
    int kind;
    const char* check_flags;  // one character per entry, non-zero: checked
    const char* template_name;
    int help_topic;
    char typed[3];            // keys typed into the popup (the last two)
    uint8_t cancelled;        // this prompt's own outcome
};

extern int8_t ask_depth;        // nesting depth of interactive prompts
extern uint8_t ask_cancelled;   // the last prompt was cancelled
extern uint8_t ask_value_error; // the last numeric answer was out of range
extern int32_t ask_list_width;  // widest item in pixels (+17 for the check column)
extern int32_t ask_popup_pos;   // 0 mouse, -1 outer popup, 1 previous popup, >1 packed x|y<<16

// Every prompt returns 1 with the answer in the buffer, 0 when cancelled or not asked.
int ask_run(const char* prompt, const char* upper, char* answer, int max, ChoiceList choices,
            int value_code, int kind);
int ask_string(const char* prompt, char* answer, int max);
int ask_choice(const char* prompt, char* answer, int max, ChoiceList choices, int kind);
int ask_key_choice(ChoiceList choices, const char* check_flags);  // lower-cased key, 0 cancelled
int ask_with_template(const char* template_name, char* answer, int max, ChoiceList choices,
                      int value_code, int help_topic, int kind);
void ask_set_spinner(int mode, float initial, float step, float minimum, float maximum,
                     int repeat_limit, int32_t flags);
int ask_text_in_graph(const char* caption, char* text, int max, int font_height, int value_code,
                      int alignment);
// Entries "key|name (value)" of 50 bytes in a 600-byte block (allocated when none is given);
// entries receives at most 11 pointers and a null. Returns the block, null when none.
char* ask_build_choice_entries(char* block, const char** entries, const char* keys,
                               const char* const* names, const char* value_format,
                               const float* values);
void ask_draw_choice_item(const DRAWITEMSTRUCT* item, HWND window, int flag);
LRESULT ask_popup_key(int character);  // the WM_MENUCHAR answer

// The pieces of one entry.
struct ChoiceEntry {
    char key[64];    // what the prompt answers
    char label[128]; // what is shown (without markers)
    bool checked;
    bool separator;
    bool cancel;     // the " |cancel" entry
    char sample;     // '#', '?' or 0
};
void ask_parse_entry(const char* entry, ChoiceEntry* out);

// The stored equations of an equation prompt's level: mode 0 appends a new text longer than 2
// characters, mode 2 deletes a stored one. Returns 1 when the list changed.
int ask_equation_list_update(PromptLevel* level, const char* text, int mode);
PromptLevel* ask_level(int depth);  // the level record of a depth, or null
void ask_reset();  // test support

// Calls into other components.
extern int32_t app_popup_answer;  // last popup command 929-976
