// The status line at the bottom of the main window with its 13 tool-bar buttons and the icons
// of minimised graphs; hint popups for the tool bar, graph icons and the buttons of tool
// windows; the status-line waits; the shell's cursors; bevel boxes; the screen set-up at
// window creation and the modifier-key state.
#pragma once
#include <cstdint>
#include <string>

#include "plot/platform/win_messages.h"

struct GraphRecord;

constexpr int TB_BUTTONS = 13;
constexpr int TB_BUTTON_WIDTH = 18;

// One tool-bar button: index 0 is the rightmost.
struct ToolButton {
    const char* bitmap;
    int command;
    int shift_command;  // 0: none
};
extern const ToolButton tb_buttons[TB_BUTTONS];

// Status-line state.
extern std::string tb_message;     // the message last shown (kept for redraws)
extern int32_t tb_message_curve;   // curve whose sample is shown with the message, 0 none
extern int32_t tb_buttons_left;    // left edge of the leftmost drawn button (10000 after a resize)
extern int8_t tb_redraw_all;       // 1 every button, 0 only those left of the text end, -1 none
extern uint8_t tb_hold;            // a message that must stay (see tb_status_draw)
extern uint8_t tb_from_toolbar;    // the command being run came from a tool-bar button

// Hint state.
extern std::string tb_hint_status, tb_hint_label;
extern int32_t tb_hint_topic;
extern HWND tb_hint_window;        // the hint popup, null when closed
extern intptr_t tb_hint_key;       // what the current hint belongs to
extern uint8_t tb_hint_pending;    // a hint waits for timer 13

// Screen set-up at window creation: text face, palette repair, the page viewport.
void app_init_screen(HWND window, const RECT& start_rect);
// Unless keep, output goes back to the screen; returns the current text height.
int app_reset_screen_output(int keep);

// Shows a text (null: the kept message) with the sample of a curve (0: none) on the status line.
void tb_status_draw(const char* text, int32_t curve_id, int keep);
void tb_status_text_id(int text_number);
void tb_status_on_off(int text_number, int on);  // "%s %s." with "on" or "off"
void tb_status_refresh();
// Paints the strip again from the kept message when the damaged rectangle reaches it.
void tb_status_repaint(const int32_t damage[4]);
// Draws buttons first..last (pressed: that index drawn pressed, -1 none); flags bit 0 every
// button, bit 1 whether or not it meets the damaged area. Returns the left edge minus 1.
int tb_draw_buttons(int first, int last, int pressed, int flags);
// The top of the status strip in client pixels (the client height when the strip is hidden).
int tb_status_top();
// The text height of the screen's system font (what the status line is drawn with).
int tb_system_text_height();

// Hit tests in the status strip.
bool tb_button_at(int x, int y, int* index);
bool tb_icon_at(int x, int y, GraphRecord** graph, int* number);
// A press on a tool-bar button: pressed while held over it, its command on release over it.
void tb_button_click(int index, int x);
// Draws tool-bar button index pressed (1) or raised (0).
void tb_draw_press_state(int index, int pressed);
// The command and texts of a button with the Shift state of now.
int tb_button_command(int index, int* status_text, int* label_text);

// Hints.
void tb_hint_popup(const char* status, int topic, const char* label);
void tb_hint_popup_ids(int status_text, int topic, int label_text);
void tb_hint_show();
void tb_hint_close();
void tb_hint_close_if_open();
void tb_hint_timer();            // timer 13
void tb_control_hint_check(UINT message, HWND window);
void tb_hint_paint(HDC dc);      // WM_PAINT of the hint popup

// Status-line waits: true when a key ended the wait.
bool msg_status_and_wait(const char* text, int milliseconds);
bool tb_wait_or_key(int milliseconds);

// Cursors: system ids 32512-32515, else the program's own (below).
constexpr int TB_CURSOR_PENCIL = 1, TB_CURSOR_FUDGE = 2, TB_CURSOR_OOMC = 3;
extern uint8_t tb_hourglass;     // the hourglass is shown
void tb_set_cursor(int id);
void tb_cursor_wait();
void tb_cursor_arrow();

// Modifier keys: Alt 8, Ctrl 4, Shift 3 (Shift only once the program has started).
int app_modifier_keys();
// Opens a file; on failure says so ("error: could not open file <%s>.") and returns null.
FILE* app_open_file_or_warn(const char* name, const char* mode);

// Bevel boxes.
void tb_draw_bevel(const int32_t r[4], int pressed);
void tb_frame_box(const int32_t r[4], int pressed);
void tb_frame_viewport(int32_t viewport);

// Tool windows whose owner-drawn buttons get hints.
void tb_register_tool_window(HWND window);
void tb_unregister_tool_window(HWND window);

// The curve colour sequence the screen uses (copied from the settings at start-up).
extern uint8_t app_curve_colours[7];

// The tool-bar and hint texts by number (120-187, 199 + id, 704 + id, 754), or null.
const char* tb_string(int number);

void tb_reset();  // tests
