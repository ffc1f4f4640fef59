// Private state of the window, queue, menu and dialog parts of the platform layer. Only the
// layer's own .cpp files include this header; it is the one place where Qt meets the handles.
#pragma once
#include "plot/platform/win_messages.h"
#include "plot/platform/win_menu.h"
#include "plot/platform/win_dialog.h"
#include "plot/platform/win_headless.h"

#include <QPointer>
#include <QWidget>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QMenuBar;
class QMenu;

namespace winx {

// Built-in control classes behind the standard class names.
enum class Ctl { none, button, edit, stat, listbox, combobox, scrollbar };

struct WinClass {
    std::string name;
    WNDCLASS wc{};
    std::string menu_name;
    std::vector<uint8_t> cls_extra;
};

struct ControlState {
    std::vector<std::string> texts;
    std::vector<LRESULT> data;
    int sel = -1;
    std::string shadow;   // a combo box's edit text as the dialog procedure sees it
    UINT check = 0;
    int smin = 0, smax = 100, spos = 0;
    int item_height = 16;
    int drop_height = 0;
    bool quiet = false;   // our own changes of the widget: no notification
    bool pressed = false; // an owner-drawn button held down
    int limit = 32767;    // EM_LIMITTEXT: what the user may type (programs may set more)
};

struct DialogState {
    INT_PTR result = 0;
    bool ended = false;
    bool modal = false;
    int def_id = IDOK;
    HWND disabled_owner = nullptr;
};


struct Wnd {
    HWND h = nullptr;
    WinClass* cls = nullptr;
    WNDPROC proc = nullptr;
    DWORD style = 0, ex_style = 0;
    HWND parent = nullptr;   // child: parent; top-level or popup: owner
    std::vector<HWND> children;   // creation order = Z order, top first (as dialogs enumerate)
    RECT rect{};   // window rectangle: parent client coordinates (child) or screen (others)
    std::string text;   // Windows-1252
    int id = 0;
    HMENU menu = nullptr;   // top-level: its bar
    LONG_PTR userdata = 0;
    std::vector<uint8_t> extra;
    HINSTANCE inst = nullptr;
    bool visible = false, enabled = true, minimized = false, maximized = false;
    QPointer<QWidget> widget;
    QMenuBar* bar = nullptr;
    int bar_h = 0;
    // client buffer, 0x00RRGGBB
    std::vector<uint32_t> pixels;
    // Buffers replaced by a resize while DCs over them were out: kept until the last such DC
    // is released, so drawing through an old DC lands in memory that still exists.
    std::vector<std::vector<uint32_t>> retired;
    int dcs_out = 0;
    int bw = 0, bh = 0;
    bool invalid = false, erase = false;
    RECT inval{};
    bool in_paint = false;
    HFONT font = nullptr;
    Ctl ctl = Ctl::none;
    std::unique_ptr<ControlState> cs;
    std::unique_ptr<DialogState> dlg;
    bool destroying = false;
};

struct QEntry {
    MSG m{};
    bool input = false;   // came from the toolkit: updates the key state when taken
    int ch = -1;          // character of a key down from the toolkit (Windows-1252), -1 none
    int mods = -1;        // MK_SHIFT | MK_CONTROL | WIN_INJECT_ALT at the event, -1 unknown
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT interval;
    DWORD next;
    TIMERPROC proc;
};

// The keyboard, mouse and cursor state; reset_input assigns a fresh value.
struct InputState {
    HWND capture = nullptr;
    DWORD last_time = 0;
    POINT last_pos{};
    int last_key_ch = -2;   // the character of last_key_msg; -2 none
    MSG last_key_msg{};
    // bit 0x80 down, bit 0x01 toggled
    uint8_t keys[256]{};
    uint8_t async_keys[256]{};
    POINT cursor{};
    bool clip = false;
    RECT clip_rect{};
    int show_cursor = 0;
    HCURSOR cursor_shape = nullptr;
    // double clicks
    HWND dbl_hwnd = nullptr;
    int dbl_button = 0;
    DWORD dbl_time = 0;
    POINT dbl_pt{};
};

// What win_reset empties once the windows are gone: classes, the queue, timers and hooks.
struct SessionState {
    std::map<std::string, std::unique_ptr<WinClass>> classes;   // key: lower-case name
    std::deque<QEntry> queue;
    std::vector<Timer> timers;
    bool quit = false;
    int quit_code = 0;
    std::vector<std::pair<HHOOK, HOOKPROC>> hooks;   // most recent first
    WinDialogHook dialog_hook = nullptr;
    void* dialog_hook_ctx = nullptr;
    WinMenuHook menu_hook = nullptr;
    void* menu_hook_ctx = nullptr;
    bool in_menu_loop = false;
    bool builtins = false;
    bool app_active = true;   // the program as a whole has the activation (last WM_ACTIVATEAPP)
};

// The layer's state. The handle and id counters survive a reset, so that a stale handle never
// names a new window, timer or hook.
struct State : InputState, SessionState {
    std::map<HWND, std::unique_ptr<Wnd>> wnds;
    uintptr_t next_handle = 0x10000;
    UINT_PTR next_thread_timer = 0x7F00;
    HWND focus = nullptr, active = nullptr;
    std::vector<std::unique_ptr<Wnd>> graveyard;
    std::vector<QPointer<QWidget>> dead_widgets;
    int toolkit_depth = 0;   // inside a toolkit event or signal handler
    uintptr_t next_hook = 1;
};

State& st();
Wnd* wnd(HWND h);   // null for unknown or destroyed handles
void ensure_app();
bool offscreen();
void app_activation_changed(bool active);   // WM_ACTIVATEAPP to every top-level window
HWND handle_of(QWidget* w);   // the window a widget stands for (walking up), null none
Wnd* new_wnd();
void queue_post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool input, int ch, bool front,
                int mods = -1);
bool real_clock();
void schedule_widget_delete(QWidget* w);
void collect_garbage();

// encodings at the toolkit boundary
QString from_1252(const std::string& s);
std::string to_1252(const QString& s);
std::string lower(const char* s);

// the Qt widget of a window of our own classes
QWidget* make_window_widget(Wnd* w);
void widget_place(Wnd* w);   // move/resize the widget to w->rect
void resize_buffer(Wnd* w);
int client_w(const Wnd* w);
int client_h(const Wnd* w);

// painting (win_paint.cpp): DefWindowProc's WM_ERASEBKGND with the class brush
LRESULT erase_background(HWND h, HDC dc);

// input translation (win_input.cpp)
void on_mouse_event(Wnd* w, int kind, QPoint local, QPoint global, int button, DWORD held,
                    DWORD mods);
void on_key_event(Wnd* w, int vk, bool down, bool autorep, DWORD mods, int ch);
void track_taken(const QEntry& e);
int vk_to_char(int vk, bool shift, bool ctrl, bool caps);
int qt_key_to_vk(int qt_key, bool keypad);
int vk_to_qt_key(int vk);
void apply_cursor();
void caret_tick();
bool caret_deadline(DWORD* when);
void caret_window_gone(HWND h);
void caret_hide_for_paint(HWND h, bool hide);
void reset_input();

// controls (win_dialog.cpp)
bool control_class(const std::string& lname, Ctl* out);
QWidget* make_control_widget(Wnd* w, QWidget* parent);
LRESULT control_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
bool owner_drawn_control(const Wnd* w);   // owner-drawn BUTTON or STATIC: has a buffer
void reset_dialogs();

// menus (win_menu.cpp)
void menu_bar_attach(Wnd* w);
void menu_bar_detach(Wnd* w);
bool menu_key_activate(HWND h, int ch);
void reset_menus();

}  // namespace winx
