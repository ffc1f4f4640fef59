// The trace's "terminal" window: created beside the main window only with DBG set, painted
// with the ring's lines newest first, repainted at once by every new line.
#include "fixture.h"

#include <cstdlib>

#include "plot/kernel/trace.h"

namespace {

LRESULT simp_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT && h == trace_window) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        trace_paint(dc);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProc(h, m, wp, lp);
}

class TraceWindowTest : public WinTest {
protected:
    HWND main_w = nullptr;
    void SetUp() override {
        WinTest::SetUp();
        WNDCLASS wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = simp_proc;
        wc.lpszClassName = "simp";
        RegisterClass(&wc);
        main_w = make();
        MoveWindow(main_w, 100, 50, 300, 200, TRUE);
    }
    void TearDown() override {
        unsetenv("DBG");
        WinTest::TearDown();
    }
    // Whether any pixel of the band of ring line `age` differs from the background.
    bool line_has_ink(int age) {
        HDC probe = GetDC(trace_window);
        SelectObject(probe, GetStockObject(SYSTEM_FONT));
        TEXTMETRIC tm{};
        GetTextMetrics(probe, &tm);
        ReleaseDC(trace_window, probe);
        int top = 1 + age * (tm.tmHeight - 3);
        for (int y = top; y < top + tm.tmHeight - 3; ++y)
            for (int x = 0; x < 200; ++x)
                if (win_read_pixel(trace_window, x, y) != RGB(130, 130, 0) &&
                    win_read_pixel(trace_window, x, y) != CLR_INVALID)
                    return true;
        return false;
    }
};

}  // namespace

TEST_F(TraceWindowTest, OnlyWithDbgSet) {
    unsetenv("DBG");
    trace_create_terminal(main_w);
    EXPECT_EQ(trace_window, nullptr);
    trace_printf("no window: %d\n", 1);   // the ring works all the same
    EXPECT_STREQ(trace_line(0), "no window: 1");
}

TEST_F(TraceWindowTest, PlacedBesideTheMainWindowAndRepaintedByEachLine) {
    setenv("DBG", "1", 1);
    trace_create_terminal(main_w);
    ASSERT_NE(trace_window, nullptr);
    char title[16];
    GetWindowText(trace_window, title, sizeof title);
    EXPECT_STREQ(title, "terminal");
    EXPECT_EQ(GetFocus(), main_w);   // the focus goes back to the main window
    RECT r;
    GetWindowRect(trace_window, &r);
    TraceGeometry g = trace_terminal_geometry(RECT{100, 50, 400, 250}, GetSystemMetrics(SM_CXSCREEN),
                                              GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(r.left, g.x);
    EXPECT_EQ(r.top, g.y);
    EXPECT_EQ(r.right - r.left, g.width);
    EXPECT_EQ(r.bottom - r.top, g.height);
    trace_printf("first\n");
    trace_printf("second %d\n", 2);
    // painted at once, without a message loop: background and the two newest lines
    EXPECT_EQ(win_read_pixel(trace_window, 2, 2), RGB(130, 130, 0));
    EXPECT_TRUE(line_has_ink(0));
    EXPECT_TRUE(line_has_ink(1));
    EXPECT_FALSE(line_has_ink(2));
    trace_clear();
    EXPECT_FALSE(line_has_ink(0));
}
