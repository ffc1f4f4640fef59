// The curve tool bar: a modeless dialog whose owner-drawn buttons post their commands to the
// main window. It is a tool window for hints (each button's text is its label).
#include "plot/shell/curve_toolbar.h"

#include "plot/kernel/device.h"
#include "plot/resources/bitmaps.h"
#include "plot/resources/curve_toolbar.h"
#include "plot/shell/settings.h"
#include "plot/shell/startup.h"
#include "plot/shell/toolbar.h"

// Shows one modeless dialog of drawn buttons and passes their clicks on as menu commands.
// ctb_window is the single record of whether it is open, and opening, closing and position keeping
// all test it. Position and shown state are kept in app_settings between uses.
HWND ctb_window = nullptr;

namespace {

// Gives null for a control that is not in the button table; drawing and clicks both rely on this
// to ignore foreign ids.
const CurveToolButton* button_of(int command) {
    for (const CurveToolButton& b : res_curve_buttons)
        if (b.command == command) return &b;
    return nullptr;
}

void remember_position(HWND dialog) {
    RECT r;
    if (GetWindowRect(dialog, &r)) app_settings.curve_toolbar_pos = POINT{r.left, r.top};
}

}  // namespace

// Does nothing when the bar is open already or there is no main window. The focus goes back to the
// main window at the end, so that keys keep working there.
void ctb_open() {
    if (ctb_window || !app_main_window) return;
    res_register_curve_toolbar();
    ctb_window = CreateDialog(nullptr, "CRVBAR", app_main_window, ctb_dlgproc);
    if (!ctb_window) return;
    tb_register_tool_window(ctb_window);
    app_settings.curve_toolbar_shown = 1;
    ShowWindow(ctb_window, SW_SHOWNOACTIVATE);
    SetFocus(app_main_window);
}

void ctb_close() {
    if (!ctb_window) return;
    // The global is cleared before the window is destroyed, so messages that arrive meanwhile find
    // the bar closed and do not store a position.
    HWND w = ctb_window;
    ctb_window = nullptr;
    tb_unregister_tool_window(w);
    DestroyWindow(w);
    app_settings.curve_toolbar_shown = 0;
}

void ctb_draw_button(const DRAWITEMSTRUCT* item) {
    const CurveToolButton* b = button_of(int(item->CtlID));
    if (!b || !item->hDC) return;
    DeviceStateSave save{};
    dev_begin_dc(item->hDC, item->hwndItem, &save, nullptr, 0);
    const RECT& rc = item->rcItem;
    dev_set_clip_rect(rc.left, rc.top, rc.right, rc.bottom);
    // The bevel stops 3 pixels above the bottom edge of the button, and the bitmap is fitted
    // inside it.
    const int32_t r[4] = {rc.left, rc.top, rc.right, rc.bottom - 3};
    const int pressed = (item->itemState & ODS_SELECTED) ? 1 : 0;
    tb_draw_bevel(r, pressed);
    int w = 0, h = 0;
    res_bitmap_size(b->bitmap, &w, &h);
    const int32_t inner[4] = {r[0], r[1], r[2] - 1, r[3] - 1};
    dev_draw_bitmap(b->bitmap, inner, w, h, pressed);
    dev_end_dc(item->hwndItem, &save);
}

INT_PTR ctb_dlgproc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG: {
        const POINT p = app_settings.curve_toolbar_pos;
        // A position of 0, 0 counts as not set and leaves the dialog where the system put it.
        if (p.x || p.y) SetWindowPos(dialog, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return TRUE;
    }
    case WM_MOVE:
        // Moves while the dialog is being made are not the user's.
        if (dialog == ctb_window) remember_position(dialog);
        return TRUE;
    case WM_DRAWITEM:
        ctb_draw_button(reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wp) == BN_CLICKED && button_of(LOWORD(wp)) && app_main_window) {
            // The click has taken the focus, so it is returned before the command is posted.
            // Posting lets this handler finish before the command runs.
            SetFocus(app_main_window);
            PostMessage(app_main_window, WM_COMMAND, WPARAM(LOWORD(wp)), 0);
        }
        return TRUE;
    case WM_CLOSE:
        ctb_close();
        return TRUE;
    default: return FALSE;
    }
}
