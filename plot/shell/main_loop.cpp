// The message loop and the main window procedure, the cursor logic and the shell timer.
#include "plot/shell/main_loop.h"

#include <cstring>

#include "plot/data/command_line.h"
#include "plot/graph/graph.h"
#include "plot/graph/page_graphs.h"
#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/platform/win_menu.h"
#include "plot/render/page.h"
#include "plot/render/preview.h"
#include "plot/shell/curve_menu.h"
#include "plot/shell/curve_toolbar.h"
#include "plot/shell/dispatch.h"
#include "plot/shell/drag.h"
#include "plot/shell/font_cache.h"
#include "plot/shell/graph_window.h"
#include "plot/shell/mouse.h"
#include "plot/shell/prompts.h"
#include "plot/shell/remote.h"
#include "plot/shell/selection.h"
#include "plot/shell/settings.h"
#include "plot/shell/shutdown.h"
#include "plot/shell/startup.h"
#include "plot/shell/toolbar.h"

// Messages enter through app_message_loop, pass the accelerators and reach app_main_wndproc, which
// tries the Ctrl shortcuts, then `handle`, and last the default procedure. The loop runs until the
// value 4 is set in app_quit_bits or GetMessage ends it. Key, mouse and menu handlers share
// app_menu_state and the wait flags of drags and curve picking, which decide who gets a key or
// click. One shell timer runs at a time, and starting another stops it. Drawing is bracketed by
// dev_begin and dev_end, and levels still open are ended when the outermost window procedure call
// returns idle.
uint8_t app_quit_bits = 0;
// -1 with no menu open, 1 while one is being used, and -2 from its closing until the message loop
// has dropped the queued clicks. Tests for "below 0" therefore count -2 as closed.
int8_t app_menu_state = -1;
// Rises above 1 when a handler causes another message to be sent to a window of the program before
// it returns.
int32_t app_wndproc_depth = 0;
uint8_t app_reopen_style_menu = 0;
uint8_t app_active = 1;
// Set when the program becomes active, so that the click which activated it does nothing else. The
// next left or right press clears it, or timer 55 does.
uint8_t app_ignore_click = 0;
uint8_t app_status_height = 0;
// The id of the one running shell timer, 0 when none runs.
int32_t app_timer_id = 0;
uint8_t app_timer_fired = 0;
uint8_t app_current_timer = 0;
int32_t app_mouse_x = 0, app_mouse_y = 0;
// Zero means that no key quits the program.
int app_quit_key = 0;

namespace {

// Lets app_track_window_rect tell a plain move from one that comes with a new size.
RECT g_kept_client = {0, 0, 0, 0};  // the client rectangle at the last size message

// Cursor steps for PageUp, PageDown, End, Home, Left, Up, Right, Down.
constexpr int8_t kCursorStepX[8] = {1, 1, -1, -1, -1, 0, 1, 0};
// Indexed by vk - VK_PRIOR, with y growing downwards: PageUp is (1, -1), up and to the right, and
// Home is (-1, -1), up and to the left.
constexpr int8_t kCursorStepY[8] = {-1, 1, 1, -1, 0, -1, 0, 1};
// Page-view scroll steps for the same keys: pages up and down, Home and End across, arrows by one.
constexpr int8_t kPageViewStepX[8] = {0, 0, 3, -3, -1, 0, 1, 0};
constexpr int8_t kPageViewStepY[8] = {-3, 3, 0, 0, 0, -1, 0, 1};

// The Ctrl shortcut characters and their commands.
constexpr char kCtrlKeys[] = "xcvz";
// Parallel to kCtrlKeys: the index of a character there is the index of its command here, so both
// must change together.
constexpr int kCtrlCommands[] = {151, 152, 153, 150};

// Menu mnemonics that a typed letter opens.
constexpr char kMenuLetters[] = "FEASOTWH";

// The null test keeps a null handle from matching while app_main_window is itself still null.
bool is_main_window(HWND hwnd) { return hwnd && hwnd == app_main_window; }

// A modal wait of the shell's own that a character ends: a drag key wait or Space picking.
bool key_wait_running() { return drag_key_wait || crv_key_wait; }

// The strip is given only when five text heights fit into the client area, and is then at least 20
// pixels high. With a text height of 16, a client height of 80 gives 17, raised to 20, while 79
// gives no strip.
int status_strip_height(int client_height) {
    if (app_no_menu) return 0;
    const int h = tb_system_text_height();
    int strip = 5 * h <= client_height ? h + 1 : 0;
    if (strip > 0 && strip < 20) strip = 20;
    return strip;
}

void on_size(HWND hwnd, WPARAM kind) {
    dev_begin();
    RECT c;
    GetClientRect(hwnd, &c);
    app_track_window_rect(hwnd, int(kind), WM_SIZE);
    g_kept_client = c;
    // A minimised or empty client area has nothing to lay out, so the previous device box and
    // strip height stay.
    if (kind != SIZE_MINIMIZED && c.right > 0 && c.bottom > 0) {
        app_status_height = uint8_t(status_strip_height(c.bottom));
        const int32_t box[4] = {0, 0, c.right - 1, c.bottom};
        const int32_t device[4] = {0, 0, c.right, c.bottom};
        dev_set_device_box(device);
        if (fwe_top) fwe_set_device_rect(fwe_top->handle, box);
        // Also forgets a pending click on a curve.
        app_timer_stop();
        tb_buttons_left = 10000;
        if (page_view_mode == 2) {
            page_view_fit();  // the page view lays its page out again for the new size
            page_view_place_scrollbars();
        } else {
            layout_update_hidden();
            graph_paint_background();
        }
    }
    // The whole client area, strip included, is repainted from the display lists.
    InvalidateRect(hwnd, nullptr, FALSE);
    dev_end();
}

// Expects vk between VK_PRIOR and VK_DOWN, since it indexes the step tables unchecked. The keys do
// nothing while the cursor is outside the client area.
void move_cursor_by_key(int vk) {
    const int i = vk - VK_PRIOR;
    POINT p;
    if (!GetCursorPos(&p)) return;
    POINT c = p;
    ScreenToClient(app_main_window, &c);
    RECT client;
    GetClientRect(app_main_window, &client);
    if (c.x < 0 || c.y < 0 || c.x >= client.right || c.y >= client.bottom) return;
    const int x = c.x + kCursorStepX[i], y = c.y + kCursorStepY[i];
    // A step that would leave the client area is dropped.
    if (x < 0 || y < 0 || x >= client.right || y >= client.bottom) return;
    // SetCursorPos takes screen coordinates, so the step is added to `p`; the client point served
    // only for the limits.
    SetCursorPos(p.x + kCursorStepX[i], p.y + kCursorStepY[i]);
}

void on_keydown(HWND hwnd, WPARAM vk) {
    if (!is_main_window(hwnd)) return;
    if (vk == VK_SPACE) {
        // Space starts picking a curve only when no menu, pick, key wait or page view is in
        // progress. The key wait test also stops the repeats of a held Space from starting a
        // second pick.
        if (app_menu_state < 0 && !mouse_pending_pick && !key_wait_running() && !page_view_open) {
            dev_begin();
            crv_select_by_key();
            dev_end();
        }
    } else if (vk >= VK_F1 && vk <= VK_F1 + 11) {
        gwin_run_key_macro(int(vk - VK_F1));
    } else if (vk == VK_DELETE || vk == VK_BACK) {
        // Delete produces no WM_CHAR, so on_char would not see it; both waits are ended here
        // instead, with 1 as the key.
        drag_key_wait = 0;
        drag_end_key = 1;
        crv_key_wait_end(1);
    } else if (vk >= VK_PRIOR && vk <= VK_PRIOR + 7) {
        // Mode 2 scrolls the page. A page view open in another mode ignores these keys, and
        // without one they move the mouse cursor.
        if (page_view_mode == 2) {
            const int i = int(vk - VK_PRIOR);
            page_view_scroll(kPageViewStepX[i], kPageViewStepY[i], 0);
        } else if (!page_view_open) {
            move_cursor_by_key(int(vk));
        }
    }
}

// The order of the tests is the priority: a running drag wait takes the character first, then a
// curve wait, then a pending pick. Only a character none of them wants can quit, open a menu or
// clear the selection.
void on_char(HWND hwnd, WPARAM ch) {
    if (drag_key_wait) {
        drag_key_wait = 0;
        drag_end_key = uint8_t(ch);
        return;
    }
    if (crv_key_wait) {
        // A held Space repeats as characters, but it is the release of the key, in WM_KEYUP, that
        // ends this wait.
        if (ch != ' ') crv_key_wait_end(int(ch));
        return;
    }
    if (mouse_pending_pick == 10) {
        if (ch != 27) PostMessage(hwnd, WM_CHAR, ch, 0);
        return;
    }
    if (app_menu_state >= 0) return;
    const int upper = (ch >= 'a' && ch <= 'z') ? int(ch) - 32 : int(ch);
    // Tested before the menu letters, so a quit key such as F wins over the menu F would open. The
    // comparison uses the character as typed, so its case counts.
    if (app_quit_key && int(ch) == app_quit_key && sel_state.kind == 0 && mouse_in_select_mode() && !mouse_pending_pick &&
        !page_view_open) {
        app_quit_bits = 0;
        app_shutdown(1);
    } else if (upper >= 'A' && upper <= 'Z' && std::strchr(kMenuLetters, upper)) {
        tb_hint_close_if_open();
        // Bit 29 of the last argument says that Alt is down and the low 1 is the repeat count, so
        // the default procedure opens the menu as for Alt and the letter.
        PostMessage(app_main_window, WM_SYSKEYDOWN, WPARAM(upper), 0x20000001);
    } else if (ch == 27 && page_view_open && mouse_in_select_mode() && !mouse_pending_pick && sel_state.kind == 0) {
        page_view_close();
    } else {
        sel_set(0, 0, -1);
        mouse_set_mode(0, 1, 0);
    }
}

// Ctrl+X, C, V, Z typed in any window of the program post their commands, unless a wait of
// the shell runs: the character then ends that wait as any other would (an Undo or Paste
// in the middle of a drag would change what the drag works on).
bool ctrl_shortcut(WPARAM ch) {
    // GetKeyState is negative while a key is down. Ctrl with a letter arrives as 1 to 26, and
    // adding 0x60 gives the lower-case letter: 3 becomes 'c', index 1 in kCtrlKeys, command 152.
    if (GetKeyState(VK_CONTROL) >= 0 || ch == 0 || ch > 26) return false;
    const char* k = std::strchr(kCtrlKeys, int(ch) + 0x60);
    if (!k) return false;
    if (drag_mode_active || key_wait_running()) return false;
    PostMessage(app_main_window, WM_COMMAND, WPARAM(kCtrlCommands[k - kCtrlKeys]), 1);
    return true;
}

void on_mouse_move(HWND hwnd, LPARAM lp) {
    if (!mem_ok) mem_rearm_reserve();  // a reserve that waits to be taken back
    const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
    // Other windows report positions in their own client coordinates, so only the main window's
    // are kept.
    if (is_main_window(hwnd)) {
        app_mouse_x = x;
        app_mouse_y = y;
        mouse_set_last_point(POINT{x, y});
    }
    // During a drag key wait the object follows the mouse and the cursor shape is left alone.
    if (drag_key_wait) {
        if (is_main_window(hwnd)) drag_on_mouse_move();
    } else {
        app_update_cursor(is_main_window(hwnd) ? 1 : 0);
    }
}

void on_activate_app(bool active) {
    if (!active) drag_cancel();  // the button-up may go to another program
    // The timer covers an activation without a click, such as by Alt+Tab: after 100 ms the next
    // click counts again.
    if (active && !app_active) {
        app_ignore_click = 1;
        app_timer_start(55, 100);
    }
    if (!active && page_view_open && !(app_quit_bits & 1)) sel_set(0, 0, -1);
    app_active = active ? 1 : 0;
}

// The close button of a graph's frame: that graph becomes current without drawing, then the
// ordinary Close command runs on it (with its question about unsaved changes). A click that
// finds no graph under the cursor closes nothing.
void close_graph_under_cursor() {
    GraphRecord* g = gwin_graph_under_cursor();
    if (!g) return;
    if (g != graph_current) {
        // The earlier output state is put back rather than switched on, so this also works when
        // output was already off.
        const int output = fwe_output_enabled();
        fwe_set_output_enabled(0);
        graph_make_current(g, 0);
        fwe_set_output_enabled(output);
    }
    // Command 110 is given no graph, which is why the clicked one had to become current first.
    app_command(110, 0);
}

void on_menu_select(WPARAM wp, LPARAM lp) {
    const HMENU menu = reinterpret_cast<HMENU>(lp);
    // A null menu with all flag bits set is how Windows reports that the menu has closed.
    if (!menu && HIWORD(wp) == 0xFFFF) {
        if (app_menu_state != -1) {
            app_menu_state = -2;
            app_update_cursor(2);
        }
    } else if (app_main_window && (menu == GetMenu(app_main_window) || app_menu_state != 1)) {
        app_menu_state = 1;
    }
}

// A `return` in a case means the message is dealt with. A `break` leads to the end, where
// `handled` turns false and the default procedure also gets the message; a new case must choose
// between them.
LRESULT handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
    *handled = true;
    const bool is_main = is_main_window(hwnd);
    switch (msg) {
    case WM_MOVE:
        // The stored size type is passed back in, so a move alone does not change it.
        if (is_main) app_track_window_rect(hwnd, app_settings.main_size_type, WM_MOVE);
        return 0;
    case WM_SIZE:
        if (is_main && !app_start_minimised) on_size(hwnd, wp);
        return 0;
    case WM_SETFOCUS: {
        MSG m;
        // Removes button messages already queued when the focus arrives; the range covers presses,
        // releases and double clicks of the left, right and middle buttons.
        while (PeekMessage(&m, nullptr, WM_LBUTTONDOWN, WM_MBUTTONDBLCLK, PM_REMOVE)) {
        }
        break;  // the default procedure keeps the focus
    }
    case WM_PAINT: app_paint(hwnd); return 0;
    case WM_CLOSE:
        if (!is_main) break;
        app_quit_bits = 0;
        app_shutdown(1);
        return 0;
    case WM_QUERYENDSESSION: return 1;
    case WM_ENDSESSION:
        // A zero wp means that the session is not ending after all.
        if (is_main && wp) {
            trace_printf("WM_ENDSESSION, set qq=ZAP\n");
            // Everything is closed at once, without questions; the loop ends after it.
            app_quit_bits |= 2 | 8;
            app_shutdown(0);
            // Set after app_shutdown, so the loop ends whatever the shutdown left in the bits.
            app_quit_bits |= 4;
        }
        return 0;
    case WM_QUIT: app_quit_bits |= 4; return 0;
    case WM_ACTIVATEAPP: on_activate_app(wp != 0); return 0;
    case WM_MENUCHAR: return ask_popup_key(LOWORD(wp));  // keys typed into a prompt's popup menu
    case WM_MEASUREITEM: {
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        // Item 340 takes no height and is not drawn, but keeps a width of 10; the others are 16
        // pixels high and as wide as the list.
        const bool spacer = item->itemID == 340;
        item->itemWidth = spacer ? 10 : UINT(ask_list_width);
        item->itemHeight = spacer ? 0 : 16;
        return TRUE;
    }
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        if (item->itemID != 340) ask_draw_choice_item(item, hwnd, 0);
        return TRUE;
    }
    case WM_NCMOUSEMOVE: tb_hint_close_if_open(); break;
    case WM_KEYDOWN: on_keydown(hwnd, wp); return 0;
    case WM_KEYUP:
        if (wp == VK_SPACE) crv_key_wait_end(0);
        return 0;
    case WM_CHAR: on_char(hwnd, wp); return 0;
    case WM_COMMAND:
        app_command(LOWORD(wp), lp);
        // Read after app_command has run, so the sender gets the result of its own command.
        // Commands outside 70 to 90 answer 0.
        return LOWORD(wp) >= 70 && LOWORD(wp) <= 90 ? remote_result : 0;  // a remote command's answer
    case WM_TIMER:
        if (is_main) {
            dev_begin();
            app_on_timer(int(wp), 0);
            dev_end();
            app_timer_fired = 1;
            // Timer 17 has no case in app_on_timer. It is stopped here because a Windows timer
            // repeats until it is killed.
            if (wp == 17) app_timer_stop();
        }
        return 0;
    case WM_INITMENUPOPUP:
        // A nonzero high word marks the window's system menu, which is not part of the menu bar.
        if (is_main && !HIWORD(lp)) gwin_menu_popup_states(reinterpret_cast<HMENU>(wp), LOWORD(lp));
        break;
    case WM_MENUSELECT:
        on_menu_select(wp, lp);
        break;
    case WM_MOUSEMOVE: on_mouse_move(hwnd, lp); return 0;
    case WM_LBUTTONDOWN:
        if (is_main && app_menu_state < 0 && !app_ignore_click) {
            app_mouse_x = GET_X_LPARAM(lp);
            app_mouse_y = GET_Y_LPARAM(lp);
            mouse_set_last_point(POINT{app_mouse_x, app_mouse_y});
            dev_begin();
            app_timer_stop();
            mouse_left_down();
            dev_end();
        }
        // Cleared whether or not the press was used, so at most one press is dropped.
        app_ignore_click = 0;
        return 0;
    case WM_LBUTTONUP:
        drag_key_wait = 0;
        app_timer_stop();
        return 0;
    case WM_LBUTTONDBLCLK:
        if (is_main) mouse_double_click();
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (is_main) page_view_scroll_message(wp, msg);
        return 0;
    case WM_RBUTTONDOWN:
        if (is_main && graph_current && !app_ignore_click) mouse_right_down();
        app_ignore_click = 0;
        return 0;
    case WM_RBUTTONUP: crv_key_wait_end(0); return 0;
    case WM_MBUTTONDOWN: return 0;
    case WM_CAPTURECHANGED:
        // A drag whose capture another window took would wait for a button-up that never comes.
        if (is_main && reinterpret_cast<HWND>(lp) != hwnd) drag_cancel();
        return 0;
    // Ends with `break` because the default procedure gives an activated window the keyboard
    // focus.
    case WM_ACTIVATE:
        if (is_main && LOWORD(wp) == WA_INACTIVE) drag_cancel();
        break;
    default: break;
    }
    *handled = false;
    return 0;
}

}  // namespace

// Remembers the size type, and the window rectangle only while the window is in its normal state.
// Maximised and minimised windows therefore keep the last normal rectangle in the settings.
void app_track_window_rect(HWND hwnd, int size_type, UINT msg) {
    // Types 0 to 2 are restored, minimised and maximised; the others concern a different window
    // being maximised or restored.
    if (size_type < 0 || size_type > 2) return;
    app_settings.main_size_type = BYTE(size_type);
    RECT c;
    GetClientRect(hwnd, &c);
    const bool moved_only = c.right == g_kept_client.right && c.bottom == g_kept_client.bottom;
    // A move that comes with a changed client area may belong to a maximise, with the old type 0
    // still stored. It is left to the size message, which carries the new type.
    if (size_type != 0 || (msg != WM_SIZE && !moved_only)) return;
    RECT w;
    if (!GetWindowRect(hwnd, &w)) return;
    const int right = GetSystemMetrics(SM_CXSCREEN), bottom = GetSystemMetrics(SM_CYSCREEN);
    // Each edge is cut to the screen on its own, so the rectangle shrinks rather than shifts: left
    // -8 and right 600 become 0 and 600.
    if (w.left < 0) w.left = 0;
    if (w.top < 0) w.top = 0;
    if (w.right > right) w.right = right;
    if (w.bottom > bottom) w.bottom = bottom;
    app_settings.main_window = w;
}

// Every path must reach EndPaint, because BeginPaint has taken the device context. Until fwe_top
// exists the main window gets the plain background at the end.
void app_paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (hwnd == trace_window) {
        trace_paint(dc);
    } else if (hwnd && hwnd == tb_hint_window) {
        tb_hint_paint(dc);
    } else if (hwnd == app_main_window && fwe_top) {
        DeviceStateSave save{};
        dev_begin_dc(dc, hwnd, &save, nullptr, 0);
        const int32_t r[4] = {ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom};
        if (page_view_mode == 2) {
            page_view_paint(0, 1, 0);
        } else if (fwe_output) {
            // The page background first, then every display list over the damaged area.
            dev_fill_rect(r[0], r[1], r[2], r[3], 0);
            // With recording on, the replayed drawing could be added to the display lists being
            // replayed, so it is off for the repaint and then put back as it was.
            const bool recording = dl_recording;
            dl_recording = false;
            draw_set_clip(r);
            draw_repaint_tree(fwe_top, r);
            dl_recording = recording;
        }
        // Comes after the graphs so that the strip lies on top of them.
        tb_status_repaint(r);
        dev_end_dc(hwnd, &save);
    } else {
        HBRUSH back = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
        FillRect(dc, &ps.rcPaint, back);
        DeleteObject(back);
    }
    EndPaint(hwnd, &ps);
}

// Mode 1 is a mouse move in the main window, 2 follows the closing of a menu, and 0 is a move
// elsewhere, where the strip test is skipped because app_mouse_y does not describe that position.
void app_update_cursor(int mode) {
    int cursor = 0;
    if (app_active && page_view_open && (sel_state.kind == 1 || sel_state.kind == 8)) cursor = app_handle_cursor();
    if (mode && app_status_height && app_mouse_y >= tb_status_top()) cursor = 32512;
    if (cursor) tb_set_cursor(cursor);
    else mouse_restore_cursor();
    if (mode == 1) tb_control_hint_check(WM_MOUSEMOVE, app_main_window);
}

int app_handle_cursor() {
    // The handles of a selected page item belong to the selection; none are drawn yet.
    return 0;
}

void app_timer_start(int id, int milliseconds) {
    // app_timer_id has room for one timer; starting a second without this would leave the first
    // running with no record of it. If SetTimer fails the id stays 0 and a later stop finds
    // nothing to kill.
    app_timer_stop();
    if (app_main_window && SetTimer(app_main_window, UINT_PTR(id), UINT(milliseconds), nullptr)) app_timer_id = id;
    app_timer_fired = 0;
}

void app_timer_stop() {
    // Dropped even when no timer runs.
    mouse_pending_click_curve = 0;
    if (app_timer_id) {
        if (app_main_window) KillTimer(app_main_window, UINT_PTR(app_timer_id));
        app_timer_id = 0;
        app_timer_fired = 0;
        tb_redraw_all = 1;
        tb_hint_pending = 0;
    }
}

void app_on_timer(int id, int argument) {
    app_current_timer = uint8_t(id);
    switch (id) {
    case 13: tb_hint_timer(); break;
    case 14:
    case 15:
    case 18: app_timer_stop(); break;
    case 55:
        // Makes the 100 ms wait end once, as the timer would otherwise fire again and clear
        // app_ignore_click at a wrong moment.
        app_timer_stop();
        app_ignore_click = 0;
        break;
    case 60: {
        // A click on a minimised graph's icon: the argument is its 1-based number.
        GraphRecord* g = graph_minimised_list;
        // Argument 3 moves two links on, to the third graph. 0 and 1 both give the first, and a
        // number beyond the list gives null, so nothing happens.
        for (int n = 1; g && n < argument; ++n) g = g->next;
        if (g) {
            app_activate_graph(g);
            tb_status_refresh();  // its icon goes
        }
        break;
    }
    case 4: mouse_left_click(); break;
    case 48: mouse_timer_select(); break;
    case 52: close_graph_under_cursor(); break;
    case 75: app_command(102, 0); break;
    case 77: tb_control_hint_check(WM_TIMER, app_main_window); break;
    case 50:
    case 51: app_current_timer = 0; break;
    default:
        if ((id >= 5 && id <= 10) || id == 16 || (id >= 21 && id <= 37) || id == 53 || id == 54 ||
            id == 73)
            trace_printf("timer %d is not available yet\n", id);
        break;
    }
}

void app_set_last_command(int command) { app_last_command = command; }

// Takes its arguments in the opposite order to menu_check, and also records the command as the
// last one.
void app_check_menu_item(int on, int command) {
    menu_check(command, on);
    app_last_command = command;
}

void app_print_failed_message() {
    app_reset_screen_output(0);
    const uint8_t depth = cmd_file_depth;
    // The message is shown as if no command file were being read; the depth is put back afterwards
    // so that reading can go on.
    cmd_file_depth = 0;
    msg_lines(2, "insufficient disk space", "or printer not ready.");
    cmd_file_depth = depth;
}

// Handlers can re-enter this procedure through sent messages, so the depth is raised and lowered
// around all of them. Drawing levels are ended only at depth 0 with app_busy_depth also 0, as an
// outer call may still be drawing.
LRESULT app_main_wndproc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    ++app_wndproc_depth;
    LRESULT result = 0;
    if (msg == WM_CREATE && !app_main_window) {
        // The main window is known from its first message, so its first size counts.
        char cls[8] = "";
        GetClassName(hwnd, cls, sizeof cls);
        if (std::strcmp(cls, "qmwc") == 0) app_main_window = hwnd;
    }
    // Windows reports F10 as a system key that activates the menu bar. Renamed, it reaches
    // on_keydown and runs its macro like the other function keys.
    if (msg == WM_SYSKEYDOWN && wp == VK_F10) msg = WM_KEYDOWN;
    bool handled = false;
    if (msg == WM_CHAR && ctrl_shortcut(wp)) {
        handled = true;
    } else {
        result = handle(hwnd, msg, wp, lp, &handled);
    }
    // Gets `msg` after the change above, not as it arrived.
    if (!handled) result = DefWindowProc(hwnd, msg, wp, lp);
    --app_wndproc_depth;
    // Idle again: any drawing begun and not ended is ended, level by level.
    if (app_wndproc_depth == 0 && app_busy_depth == 0)
        while (dev_nesting > 0) dev_end();
    return result;
}

int app_message_loop() {
    MSG m{};
    while (!(app_quit_bits & 4)) {
        const BOOL got = GetMessage(&m, nullptr, 0, 0);
        // Zero means WM_QUIT, whose wParam is the exit code; the other ways out of the loop return
        // 0.
        if (got == 0) {
            app_quit_bits |= 4;
            return int(m.wParam);
        }
        // A negative result is an error that left no message in `m`.
        if (got < 0) break;
        // A message that an accelerator has consumed must not be dispatched too, or the key would
        // act twice.
        if (!(m.hwnd && m.hwnd == app_main_window && app_accelerators &&
              TranslateAccelerator(app_main_window, app_accelerators, &m))) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        while (app_reopen_style_menu) {
            // Cleared before posting, so one request opens the menu once.
            app_reopen_style_menu = 0;
            PostMessage(app_main_window, WM_SYSKEYDOWN, 'S', 0x20000001);
        }
        if (app_menu_state == -2) {
            MSG drop;
            // The click that closed the menu may still be queued and would otherwise act on the
            // graph beneath. Only when the queue is clear of clicks does the state return to -1.
            while (PeekMessage(&drop, nullptr, WM_LBUTTONDOWN, WM_MBUTTONDBLCLK, PM_REMOVE)) {
            }
            app_menu_state = -1;
        }
    }
    return 0;
}

// Restores the starting values declared at the top. ctb_window is only forgotten here, not
// destroyed.
void app_main_loop_reset() {
    app_quit_bits = 0;
    app_menu_state = -1;
    app_wndproc_depth = 0;
    app_reopen_style_menu = 0;
    app_active = 1;
    app_ignore_click = 0;
    app_status_height = 0;
    app_timer_id = 0;
    app_timer_fired = 0;
    app_current_timer = 0;
    app_mouse_x = app_mouse_y = 0;
    app_quit_key = 0;
    g_kept_client = RECT{0, 0, 0, 0};
    tb_reset();
    ctb_window = nullptr;
}
