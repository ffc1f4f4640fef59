// Painting of windows of the platform layer: BeginPaint/EndPaint and GetDC/ReleaseDC hand out
// raster DCs over the window's own client buffer; the widget then shows the buffer. Also the
// background erase with the class brush and the system colours it may name.
#include "plot/platform/win_gdi.h"
#include "plot/platform/win_internal.h"

#include <QWidget>

using namespace winx;

namespace {

uint32_t g_empty_pixel = 0;

HDC dc_over(Wnd* w) {
    ++w->dcs_out;
    if (w->pixels.empty()) return gdi_raster_dc_over(&g_empty_pixel, 0, 0, 1);
    return gdi_raster_dc_over(w->pixels.data(), w->bw, w->bh, w->bw);
}

void dc_returned(Wnd* w) {
    if (w->dcs_out > 0 && --w->dcs_out == 0) w->retired.clear();
}

}  // namespace

COLORREF GetSysColor(int index) {
    switch (index) {
    case COLOR_WINDOW:
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_BTNFACE:
    case COLOR_MENU: return RGB(192, 192, 192);
    case COLOR_BTNSHADOW:
    case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    case COLOR_HIGHLIGHT: return RGB(0, 0, 128);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    default: return RGB(0, 0, 0);   // text and frame colours
    }
}

// Fills the client area with the class brush: a brush, or a system colour index + 1.
static LRESULT erase_with_class_brush(Wnd* w, HDC dc) {
    HBRUSH b = w->cls->wc.hbrBackground;
    if (!b || !dc) return 0;
    RECT r{0, 0, client_w(w), client_h(w)};
    uintptr_t v = reinterpret_cast<uintptr_t>(b);
    if (v <= 64) {
        HBRUSH sys = CreateSolidBrush(GetSysColor(int(v) - 1));
        FillRect(dc, &r, sys);
        DeleteObject(sys);
    } else {
        FillRect(dc, &r, b);
    }
    return 1;
}

LRESULT winx::erase_background(HWND h, HDC dc) {
    Wnd* w = wnd(h);
    return w ? erase_with_class_brush(w, dc) : 0;
}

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
    ps->hdc = dc_over(w);
    // drawing is confined to the invalid part, as on the platform
    IntersectClipRect(ps->hdc, ps->rcPaint.left, ps->rcPaint.top, ps->rcPaint.right, ps->rcPaint.bottom);
    ps->fErase = FALSE;
    if (erase) ps->fErase = SendMessage(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0) ? FALSE : TRUE;
    return ps->hdc;
}

BOOL EndPaint(HWND h, const PAINTSTRUCT* ps) {
    if (!ps) return FALSE;
    if (ps->hdc) DeleteDC(ps->hdc);
    Wnd* w = wnd(h);
    if (!w) return FALSE;
    if (ps->hdc) dc_returned(w);
    w->in_paint = false;
    caret_hide_for_paint(h, false);
    if (w->widget)
        w->widget->update(ps->rcPaint.left, ps->rcPaint.top + w->bar_h, ps->rcPaint.right - ps->rcPaint.left,
                          ps->rcPaint.bottom - ps->rcPaint.top);
    return TRUE;
}

HDC GetDC(HWND h) {
    Wnd* w = wnd(h);
    if (!w) return nullptr;
    return dc_over(w);
}

int ReleaseDC(HWND h, HDC dc) {
    if (dc) DeleteDC(dc);
    Wnd* w = wnd(h);
    if (!w) return 0;
    if (dc) dc_returned(w);
    if (w->widget) w->widget->update();
    return 1;
}
