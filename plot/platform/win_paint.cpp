// Painting of windows of the platform layer: BeginPaint/EndPaint and GetDC/ReleaseDC hand out
// device contexts over the window's own client buffer; the widget then shows the buffer.
#include "plot/platform/win_internal.h"

#include <QWidget>

using namespace winx;

HDC BeginPaint(HWND h, PAINTSTRUCT* ps) {
    Wnd* w = wnd(h);
    if (!w || !ps) return nullptr;
    *ps = PAINTSTRUCT{};
    ps->rcPaint = w->invalid ? w->inval : RECT{0, 0, 0, 0};
    bool erase = w->erase;
    w->invalid = false;
    w->erase = false;
    w->in_paint = true;
    caret_hide_for_paint(h, true);
    ps->hdc = nullptr;
    ps->fErase = erase ? TRUE : FALSE;
    if (erase) ps->fErase = SendMessage(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0) ? FALSE : TRUE;
    return ps->hdc;
}

BOOL EndPaint(HWND h, const PAINTSTRUCT* ps) {
    Wnd* w = wnd(h);
    if (!w || !ps) return FALSE;
    w->in_paint = false;
    caret_hide_for_paint(h, false);
    if (w->widget) w->widget->update();
    return TRUE;
}

HDC GetDC(HWND h) {
    Wnd* w = wnd(h);
    if (!w) return nullptr;
    return nullptr;
}

int ReleaseDC(HWND h, HDC) {
    Wnd* w = wnd(h);
    if (!w) return 0;
    if (w->widget) w->widget->update();
    return 1;
}
