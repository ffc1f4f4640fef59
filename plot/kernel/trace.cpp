// The debug trace: a ring of the last 20 lines and the debug log; trace_abort ends the
// program after an internal fault.
#include "plot/kernel/trace.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plot/kernel/draw_clip.h"
#include "plot/kernel/out_format.h"
#include "plot/platform/win_gdi.h"
#include "plot/platform/win_messages.h"
#include "plot/shell/startup.h"

// Keeps the recent diagnostic lines in a fixed ring and copies each one to the log file while that
// is open. trace_printf and trace_text advance the shared index, write the log, fill the slot and
// then ask trace_terminal_refresh to repaint; trace_paint reads the slots back by age through
// trace_line. The window is optional: trace_create_terminal makes it only when DBG is in the
// environment, and without it a refresh does nothing. trace_abort sends its last line down the
// same path before it ends the process.
TraceRing trace_ring = {};

namespace {
// The trace's own directive rules: no 'e' conversion, texts cut to their first 100 bytes.
const OutFormatRules TRACE_RULES = {"dxcsgf", 100};

// Whatever is drawn while a trace line is written (the terminal window) is not part of the
// page, so drawn-extent tracking is off meanwhile and back as it was afterwards.
class ExtentTrackingPause {
  public:
    ExtentTrackingPause() : saved_(draw_extent_tracking) { draw_extent_tracking = false; }
    // Puts back the saved value rather than true, so a trace written while tracking is already off
    // leaves it off.
    ~ExtentTrackingPause() { draw_extent_tracking = saved_; }
    ExtentTrackingPause(const ExtentTrackingPause&) = delete;
    ExtentTrackingPause& operator=(const ExtentTrackingPause&) = delete;

  private:
    bool saved_;
};
}  // namespace

void trace_printf(const char* fmt, ...) {
    ExtentTrackingPause pause;
    va_list ap;
    va_start(ap, fmt);
    std::string text = out_format_with(TRACE_RULES, fmt, ap);
    va_end(ap);

    // The index moves before the text is stored, so it names the newest line: after a clear the
    // first line lands in slot 1, and slot 19 is followed by slot 0.
    trace_ring.index = (trace_ring.index + 1) % TRACE_LINES;
    if (app_log_file) {
        fprintf(app_log_file, "%s", text.c_str());
        fflush(app_log_file);
    }
    // The log has already received the text unchanged; only the ring copy loses its line end, and
    // a text ending in CR LF keeps the CR.
    if (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    if (text.size() > size_t(TRACE_LINE_MAX)) text.resize(TRACE_LINE_MAX);
    // At most 78 characters are left by now, so with the closing zero the copy takes 79 of the
    // slot's 80 bytes.
    memcpy(trace_ring.lines[trace_ring.index], text.c_str(), text.size() + 1);
    trace_terminal_refresh();
}

void trace_text(const char* text) {
    ExtentTrackingPause pause;
    trace_ring.index = (trace_ring.index + 1) % TRACE_LINES;
    if (app_log_file) {
        fprintf(app_log_file, "%s\n", text);
        fflush(app_log_file);
    }
    // The length is bounded here, so a long text is cut at 78 characters without a temporary copy.
    const size_t n = strnlen(text, size_t(TRACE_LINE_MAX));
    memcpy(trace_ring.lines[trace_ring.index], text, n);
    trace_ring.lines[trace_ring.index][n] = 0;
    trace_terminal_refresh();
}

void trace_clear() {
    memset(trace_ring.lines, 0, sizeof trace_ring.lines);
    trace_ring.index = 0;
    trace_terminal_refresh();
}

const char* trace_line(int age) {
    age = std::clamp(age, 0, TRACE_LINES - 1);
    // Adding TRACE_LINES keeps the dividend positive: with index 3, age 5 gives (3 - 5 + 20) % 20
    // = slot 18.
    return trace_ring.lines[(trace_ring.index - age + TRACE_LINES) % TRACE_LINES];
}

void (*trace_abort_hook)() = nullptr;

void trace_abort() {
    trace_printf("\nabort\n");
    if (app_log_file) {
        fclose(app_log_file);
        // Cleared so that a trace line written from the hook does not go to a closed stream.
        app_log_file = nullptr;
    }
    static const char message[] = "\nabnormal program termination\n";
    (void)!write(STDERR_FILENO, message, sizeof message - 1);
    if (trace_abort_hook) trace_abort_hook();
    // Ends at once with status 3; exit handlers and static destructors do not run.
    _exit(3);
}

TraceGeometry trace_terminal_geometry(const RECT& main_window, int screen_width,
                                      int screen_height) {
    TraceGeometry g;
    g.x = main_window.right;
    // On a screen 1920 wide, a right edge of 1910 lies beyond 1900, so x becomes 1840 and the
    // width 80; a right edge of 1500 gives x 1500 and width 300.
    if (main_window.right > screen_width - 20) g.x = screen_width - 80;
    g.y = main_window.top;
    g.width = std::min(screen_width - g.x, 300);
    g.height = (screen_height - main_window.top) / 2;
    return g;
}

void trace_reset() {
    if (trace_window) DestroyWindow(trace_window);
    // Cleared before trace_clear, whose refresh then finds no window to repaint.
    trace_window = nullptr;
    trace_font = nullptr;
    trace_clear();
}

// ---- the "terminal" window ----

HWND trace_window = nullptr;
HFONT trace_font = nullptr;

void trace_terminal_refresh() {
    if (!trace_window) return;
    if (!IsWindow(trace_window)) {   // closed by the user
        trace_window = nullptr;
        return;
    }
    InvalidateRect(trace_window, nullptr, TRUE);
    UpdateWindow(trace_window);
}

void trace_create_terminal(HWND main_window) {
    if (!getenv("DBG") || trace_window) return;
    RECT r;
    if (!GetWindowRect(main_window, &r)) return;
    TraceGeometry g = trace_terminal_geometry(r, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    trace_window = CreateWindowEx(0, "simp", "terminal", WS_THICKFRAME, g.x, g.y, g.width, g.height, nullptr,
                                  nullptr, nullptr, nullptr);
    if (!trace_window) return;
    trace_font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    ShowWindow(trace_window, SW_SHOW);
    // Showing the new window can take the keyboard focus, so it is handed back to the main window.
    SetFocus(main_window);
}

void trace_paint(HDC dc) {
    RECT r{0, 0, 0, 0};
    if (trace_window) GetClientRect(trace_window, &r);
    HBRUSH back = CreateSolidBrush(RGB(130, 130, 0));
    FillRect(dc, &r, back);
    DeleteObject(back);
    HGDIOBJ old = SelectObject(dc, trace_font ? trace_font : GetStockObject(SYSTEM_FONT));
    SetBkMode(dc, TRANSPARENT);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    int y = r.top + 1;
    for (int age = 0; age < TRACE_LINES; ++age) {   // newest first; after line 0 comes line 19
        const char* line = trace_line(age);
        TextOut(dc, r.left + 10, y, line, int(strlen(line)));
        y += tm.tmHeight - 3;
    }
    // The caller's device context gets its earlier font back.
    SelectObject(dc, old);
}
