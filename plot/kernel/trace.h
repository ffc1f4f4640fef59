// The debug trace: a ring of the last 20 lines (shown in the "terminal" window when DBG is
// set) and the debug log file, to which every line is appended and flushed; and trace_abort,
// the end of the program after an internal fault.
#pragma once
#include "plot/platform/win_types.h"

constexpr int TRACE_LINES = 20;
constexpr int TRACE_LINE_SIZE = 80;
constexpr int TRACE_LINE_MAX = 78;  // characters kept per line

struct TraceRing {
    char lines[TRACE_LINES][TRACE_LINE_SIZE];
    int index;  // the newest line, 0 to 19
};
extern TraceRing trace_ring;

// Format with the trace's rules (c, d, s, x, f, g; texts cut to 100 characters), append to
// the debug log when it is open, keep the line (without one trailing CR or LF, at most 78
// characters) as the newest line of the ring.
void trace_printf(const char* fmt, ...);
// One line of ready text, written as it is: no formatting and no allocation (the out-of-memory
// message goes this way).
void trace_text(const char* text);
void trace_clear();
[[noreturn]] void trace_abort();
// Called by trace_abort just before the process ends; fuzz targets abort there so that the
// input that reached a program fault is kept.
extern void (*trace_abort_hook)();

// The ring line of the given age: 0 the newest, 19 the oldest.
const char* trace_line(int age);

// Geometry of the "terminal" window from the main window's rectangle and the screen size:
// beside the main window's right edge (or 80 pixels from the screen's right edge when the
// window reaches within 20 pixels of it), at most 300 wide, half as high as the space from the
// window's top to the screen's bottom.
struct TraceGeometry {
    int x, y, width, height;
};
TraceGeometry trace_terminal_geometry(const RECT& main_window, int screen_width,
                                      int screen_height);

// The "terminal" window (class `simp`, only while DBG is set), its font and its painting;
// every new trace line repaints it at once.
extern HWND trace_window;
extern HFONT trace_font;
void trace_create_terminal(HWND main_window);
void trace_paint(HDC dc);
void trace_terminal_refresh();

void trace_reset();  // test support: empty ring, no window
