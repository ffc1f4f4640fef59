// The message loop and the core of the main window procedure: paint, size, move, close and
// the end of a session.
#include "plot/shell/main_loop.h"

#include <cstring>

#include "plot/graph/graph.h"
#include "plot/graph/page_graphs.h"
#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/shell/dispatch.h"
#include "plot/shell/graph_window.h"
#include "plot/shell/prompts.h"
#include "plot/shell/remote.h"
#include "plot/shell/settings.h"
#include "plot/shell/shutdown.h"
#include "plot/shell/startup.h"

uint8_t app_quit_bits = 0;
int8_t app_menu_state = -1;
int32_t app_wndproc_depth = 0;

namespace {

RECT g_kept_client = {0, 0, 0, 0};  // the client rectangle at the last size message

void on_size(HWND hwnd, WPARAM kind) {
    dev_begin();
    RECT c;
    GetClientRect(hwnd, &c);
    app_track_window_rect(hwnd, int(kind), WM_SIZE);
    g_kept_client = c;
    RECT page;
    page_area_rect(&page);
    const bool grew = c.right > page.right || c.bottom > page.bottom;
    if (kind != SIZE_MINIMIZED && c.right > 0 && c.bottom > 0) {
        const int32_t box[4] = {0, 0, c.right - 1, c.bottom};
        const int32_t device[4] = {0, 0, c.right, c.bottom};
        dev_set_device_box(device);
        if (fwe_top) fwe_set_device_rect(fwe_top->handle, box);
        layout_update_hidden();
        graph_paint_background();
    }
    (void)grew;  // the whole client area is repainted from the display lists below
    InvalidateRect(hwnd, nullptr, FALSE);
    dev_end();
}

}  // namespace

void app_track_window_rect(HWND hwnd, int size_type, UINT msg) {
    if (size_type < 0 || size_type > 2) return;
    app_settings.main_size_type = BYTE(size_type);
    RECT c;
    GetClientRect(hwnd, &c);
    const bool moved_only = c.right == g_kept_client.right && c.bottom == g_kept_client.bottom;
    if (size_type != 0 || (msg != WM_SIZE && !moved_only)) return;
    RECT w;
    if (!GetWindowRect(hwnd, &w)) return;
    const int right = GetSystemMetrics(SM_CXSCREEN), bottom = GetSystemMetrics(SM_CYSCREEN);
    if (w.left < 0) w.left = 0;
    if (w.top < 0) w.top = 0;
    if (w.right > right) w.right = right;
    if (w.bottom > bottom) w.bottom = bottom;
    app_settings.main_window = w;
}

void app_paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (hwnd == trace_window) {
        trace_paint(dc);
    } else if (hwnd == app_main_window && fwe_top) {
        DeviceStateSave save{};
        dev_begin_dc(dc, hwnd, &save, nullptr, 0);
        const int32_t r[4] = {ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom};
        if (fwe_output) {
            // The page background first, then every display list over the damaged area.
            dev_fill_rect(r[0], r[1], r[2], r[3], 0);
            const bool recording = dl_recording;
            dl_recording = false;
            draw_set_clip(r);
            draw_repaint_tree(fwe_top, r);
            dl_recording = recording;
        }
        dev_end_dc(hwnd, &save);
    } else {
        HBRUSH back = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
        FillRect(dc, &ps.rcPaint, back);
        DeleteObject(back);
    }
    EndPaint(hwnd, &ps);
}

LRESULT app_main_wndproc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    ++app_wndproc_depth;
    LRESULT result = 0;
    if (msg == WM_CREATE && !app_main_window) {
        // The main window is known from its first message, so its first size counts.
        char cls[8] = "";
        GetClassName(hwnd, cls, sizeof cls);
        if (std::strcmp(cls, "qmwc") == 0) app_main_window = hwnd;
    }
    const bool is_main = hwnd == app_main_window && hwnd;
    switch (msg) {
    case WM_MOVE:
        if (is_main) app_track_window_rect(hwnd, app_settings.main_size_type, WM_MOVE);
        break;
    case WM_SIZE:
        if (is_main && !app_start_minimised) on_size(hwnd, wp);
        break;
    case WM_PAINT:
        app_paint(hwnd);
        break;
    case WM_CLOSE:
        if (is_main) {
            app_quit_bits = 0;
            app_shutdown(1);
        } else {
            result = DefWindowProc(hwnd, msg, wp, lp);
        }
        break;
    case WM_QUERYENDSESSION:
        result = 1;
        break;
    case WM_ENDSESSION:
        if (is_main && wp) {
            trace_printf("WM_ENDSESSION, set qq=ZAP\n");
            // Everything is closed at once, without questions; the loop ends after it.
            app_quit_bits |= 2 | 8;
            app_shutdown(0);
            app_quit_bits |= 4;
        }
        break;
    case WM_QUIT:
        app_quit_bits |= 4;
        break;
    case WM_COMMAND:
        app_command(LOWORD(wp), lp);
        if (LOWORD(wp) >= 70 && LOWORD(wp) <= 90) result = remote_result;  // a remote command's answer
        break;
    case WM_INITMENUPOPUP:
        if (is_main && !HIWORD(lp)) gwin_menu_popup_states(reinterpret_cast<HMENU>(wp), LOWORD(lp));
        break;
    case WM_MENUCHAR:  // keys typed into a prompt's popup menu
        result = ask_popup_key(LOWORD(wp));
        break;
    case WM_MEASUREITEM: {
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        const bool spacer = item->itemID == 340;
        item->itemWidth = spacer ? 10 : UINT(ask_list_width);
        item->itemHeight = spacer ? 0 : 16;
        result = TRUE;
        break;
    }
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        if (item->itemID != 340) ask_draw_choice_item(item, hwnd, 0);
        result = TRUE;
        break;
    }
    case WM_TIMER:
        if (is_main) {
            dev_begin();
            app_on_timer(int(wp), 0);
            dev_end();
        }
        break;
    default:
        result = DefWindowProc(hwnd, msg, wp, lp);
        break;
    }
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
        if (got == 0) {
            app_quit_bits |= 4;
            return int(m.wParam);
        }
        if (got < 0) break;
        if (!(m.hwnd && m.hwnd == app_main_window && app_accelerators &&
              TranslateAccelerator(app_main_window, app_accelerators, &m))) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        if (app_menu_state == -2) app_menu_state = -1;
    }
    return 0;
}

void app_main_loop_reset() {
    app_quit_bits = 0;
    app_menu_state = -1;
    app_wndproc_depth = 0;
    g_kept_client = RECT{0, 0, 0, 0};
}
