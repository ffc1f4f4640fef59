// Windows paint through raster DCs over their own buffers: BeginPaint confines drawing to the
// invalid part and erases with the class brush; GetDC draws at once; pixels read back.
#include "fixture.h"

namespace {

int g_paints = 0;
LRESULT paint_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT) {
        ++g_paints;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        RECT r{10, 10, 20, 15};
        FillRect(dc, &r, red);
        DeleteObject(red);
        HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
        HGDIOBJ old = SelectObject(dc, blue);
        MoveToEx(dc, 0, 30, nullptr);
        LineTo(dc, 40, 30);   // the end pixel is not drawn
        SelectObject(dc, old);
        DeleteObject(blue);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProc(h, m, wp, lp);
}

class PaintTest : public WinTest {
protected:
    HWND w = nullptr;
    void SetUp() override {
        WinTest::SetUp();
        g_paints = 0;
        WNDCLASS wc{};
        wc.lpfnWndProc = paint_proc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1));
        wc.lpszClassName = "painter";
        RegisterClass(&wc);
        w = CreateWindowEx(0, "painter", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 64, 48, nullptr, nullptr,
                           nullptr, nullptr);
    }
    void run_paints() {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
};

}  // namespace

TEST_F(PaintTest, PaintMessageDrawsIntoTheBufferPixelForPixel) {
    run_paints();
    EXPECT_EQ(g_paints, 1);
    const COLORREF face = RGB(192, 192, 192), red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
    struct Probe {
        int x, y;
        COLORREF want;
    } probes[] = {{0, 0, face},   {9, 10, face},  {10, 10, red}, {19, 14, red}, {20, 14, face},
                  {19, 15, face}, {0, 30, blue},  {39, 30, blue}, {40, 30, face}, {63, 47, face}};
    for (const Probe& p : probes) EXPECT_EQ(win_read_pixel(w, p.x, p.y), p.want) << p.x << "," << p.y;
    EXPECT_EQ(win_read_pixel(w, 64, 0), CLR_INVALID);
}

TEST_F(PaintTest, OnlyTheInvalidPartIsRepaintedAndErased) {
    run_paints();
    HDC dc = GetDC(w);
    SetPixel(dc, 12, 12, RGB(0, 255, 0));   // drawn outside any paint
    SetPixel(dc, 50, 40, RGB(0, 255, 0));
    ReleaseDC(w, dc);
    EXPECT_EQ(win_read_pixel(w, 12, 12), RGB(0, 255, 0));
    RECT part{40, 35, 64, 48};
    InvalidateRect(w, &part, TRUE);
    run_paints();
    EXPECT_EQ(g_paints, 2);
    EXPECT_EQ(win_read_pixel(w, 12, 12), RGB(0, 255, 0));         // outside the invalid part: kept
    EXPECT_EQ(win_read_pixel(w, 50, 40), RGB(192, 192, 192));     // erased with the class brush
    // UpdateWindow paints at once, without the queue
    InvalidateRect(w, nullptr, FALSE);
    UpdateWindow(w);
    EXPECT_EQ(g_paints, 3);
    EXPECT_EQ(win_read_pixel(w, 12, 12), RGB(255, 0, 0));
    MSG m;
    EXPECT_FALSE(PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

TEST_F(PaintTest, ResizeKeepsTheBufferAndAsksForPaint) {
    run_paints();
    MoveWindow(w, 0, 0, 100, 80, TRUE);
    int bw = 0, bh = 0;
    ASSERT_NE(win_window_pixels(w, &bw, &bh, nullptr), nullptr);
    EXPECT_EQ(bw, 100);
    EXPECT_EQ(bh, 80);
    EXPECT_EQ(win_read_pixel(w, 10, 10), RGB(255, 0, 0));   // old content is kept until repainted
    run_paints();
    EXPECT_EQ(g_paints, 2);
    EXPECT_EQ(win_read_pixel(w, 90, 70), RGB(192, 192, 192));
}

TEST_F(PaintTest, ADCTakenBeforeAResizeStaysSafeToDrawWith) {
    run_paints();
    HDC dc = GetDC(w);
    ShowWindow(w, SW_SHOWMAXIMIZED);  // the buffer is replaced while the DC is out
    MoveWindow(w, 0, 0, 30, 20, TRUE);
    RECT r{0, 0, 60, 40};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));  // into the old buffer
    ReleaseDC(w, dc);
    run_paints();
    dc = GetDC(w);  // a DC taken after the resize draws into the window
    RECT small{0, 0, 5, 5};
    FillRect(dc, &small, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(w, dc);
    EXPECT_EQ(win_read_pixel(w, 2, 2), RGB(0, 0, 0));
}

TEST_F(PaintTest, ASizeOfAMaximisedWindowIsReportedMaximised) {
    static std::vector<WPARAM> kinds;
    kinds.clear();
    WNDCLASS wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_SIZE) kinds.push_back(wp);
        return DefWindowProc(h, m, wp, lp);
    };
    wc.lpszClassName = "sizer";
    RegisterClass(&wc);
    HWND s = CreateWindowEx(0, "sizer", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 64, 48, nullptr, nullptr,
                            nullptr, nullptr);
    ShowWindow(s, SW_SHOWMAXIMIZED);
    kinds.clear();
    SetWindowPos(s, nullptr, 0, 0, 300, 200, SWP_NOZORDER);  // the toolkit placing the maximised frame
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.back(), WPARAM(SIZE_MAXIMIZED));
}
