// User-abort polling and modal waits on the platform's message queue.
#include "plot/kernel/abort_poll.h"

#include "plot/data/reader.h"
#include "plot/kernel/strings.h"
#include "plot/kernel/trace.h"
#include "plot/platform/win_messages.h"
#include "plot/shell/mouse.h"
#include "plot/shell/startup.h"
#include "plot/shell/main_loop.h"
#include "plot/shell/toolbar.h"
#include "plot/render/print.h"

BYTE poll_enabled = 1;

// Looking at the queue makes the toolkit process its events, which costs far more than the
// work between two polls of a long operation; so the queue is looked at only when
// POLL_INTERVAL_MS have passed since the last look (the clock is the layer's, which tests
// replace). An Esc is then seen at most that much later.
static bool g_looked = false;
static DWORD g_last_look = 0;

int poll_user_abort() {
    if (!poll_enabled) return 0;
    if (print_abort_dialog_open()) return print_abort_pump() ? 0 : 1;
    const DWORD now = GetTickCount();
    if (g_looked && now - g_last_look < DWORD(POLL_INTERVAL_MS)) return 0;
    g_looked = true;
    g_last_look = now;
    int cancel = 0;
    MSG m;
    while (PeekMessage(&m, nullptr, WM_KEYDOWN, WM_KEYUP, PM_REMOVE))
        if (m.hwnd == app_main_window && m.wParam == VK_ESCAPE) cancel = 1;
    while (PeekMessage(&m, nullptr, WM_MOUSEMOVE, WM_MBUTTONDBLCLK, PM_REMOVE))
        if (m.hwnd == app_main_window && (m.message == WM_MBUTTONDOWN || m.message == WM_RBUTTONDOWN)) cancel = 1;
    if (cancel && rd_state.depth > 0) rd_state.stop_request = 1;
    return cancel;
}

void poll_wait_key_or_click(const char* text) {
    if (text) {
        if (app_status_height > 0) tb_status_draw(text, 0, 0);
        else trace_printf("%s\n", text);
    }
    SetCapture(app_main_window);
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0)) {
        // nothing is dispatched, except that windows are painted: an unpainted window would
        // come back at once and keep the wait spinning
        if (m.message == WM_PAINT) {
            DispatchMessage(&m);
            continue;
        }
        TranslateMessage(&m);
        if (m.message == WM_CHAR || m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN ||
            m.message == WM_MBUTTONDOWN)
            break;
        if (m.message == WM_MOUSEMOVE) SetCursor(LoadCursor(nullptr, IDC_WAIT));
    }
    if (m.message == WM_QUIT) PostQuitMessage(int(m.wParam));
    ReleaseCapture();
    mouse_restore_cursor();
}

void poll_flush_keys() {
    MSG m;
    while (PeekMessage(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
}

void poll_flush_clicks() {
    MSG m;
    while (PeekMessage(&m, nullptr, WM_LBUTTONDOWN, WM_MBUTTONDBLCLK, PM_REMOVE)) {
    }
}

int poll_left_button_down() {
    MSG m;
    if (GetKeyState(VK_LBUTTON) >= 0) return 0;
    return PeekMessage(&m, app_main_window, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE) ? 0 : 1;
}

void poll_pump_while_dragging() {
    if (rd_in_command_file() || sz_word_list[sz_word_pos]) return;
    bool took = false;
    MSG m;
    while (poll_left_button_down()) {
        if (!GetCapture() && GetActiveWindow()) {
            SetCapture(GetActiveWindow());
            took = true;
        }
        if (PeekMessage(&m, nullptr, WM_LBUTTONDOWN, WM_MBUTTONDBLCLK, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        } else {
            WaitMessage();
        }
    }
    if (took) ReleaseCapture();
}

void poll_wait_key_release(int vk) {
    MSG m;
    while (GetKeyState(vk) < 0) {
        if (PeekMessage(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) DispatchMessage(&m);
        else WaitMessage();
    }
}

int poll_key_char() {
    MSG m;
    if (!PeekMessage(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) return 0;
    if (m.message == WM_CHAR) return int(m.wParam);
    TranslateMessage(&m);
    return 0;
}

int poll_key_char_alias() { return poll_key_char(); }

int poll_syscommand_pending() {
    MSG m;
    return PeekMessage(&m, nullptr, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_NOREMOVE) ? 1 : 0;
}

int poll_take_button(int which) {
    UINT msg = which == 'l' ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
    MSG m;
    return PeekMessage(&m, nullptr, msg, msg, PM_REMOVE) ? 1 : 0;
}

void poll_reset() {
    poll_enabled = 1;
    g_looked = false;
}
