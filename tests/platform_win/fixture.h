// Shared fixture of the window-layer tests: a fresh layer, a manual clock, and a window class
// whose procedure records every message it is given.
#pragma once
#include "plot/platform/platform.h"
#include "plot/platform/win_headless.h"

#include <gtest/gtest.h>

#include <vector>
#include "tests/support/reset_all.h"

struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};

// A static inside an inline function is one object for the whole program, so the window procedure
// and the tests share the same list.
inline std::vector<Seen>& seen() {
    static std::vector<Seen> v;
    return v;
}

inline LRESULT recording_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    // Recorded before the default handling, so messages sent from within it come later in the
    // list.
    seen().push_back({h, m, wp, lp});
    return DefWindowProc(h, m, wp, lp);
}

class WinTest : public ::testing::Test {
protected:
    WinManualClock clock;
    void SetUp() override {
        test_reset_all();
        win_set_clock(&clock);
        seen().clear();
        WNDCLASS wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = recording_proc;
        wc.lpszClassName = "rec";
        RegisterClass(&wc);
        WNDCLASS plain = wc;
        // Without CS_DBLCLKS, windows of this class get a second plain button-down in place of a
        // double-click message.
        plain.style = 0;
        plain.lpszClassName = "recplain";
        RegisterClass(&plain);
    }
    void TearDown() override {
        test_reset_all();
    }
    HWND make(const char* cls = "rec", int w = 200, int h = 150) {
        HWND hw = CreateWindowEx(0, cls, "t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, w, h, nullptr,
                                 nullptr, nullptr, nullptr);
        // Drops what creation sent, so a test sees only what follows.
        seen().clear();
        return hw;
    }
    // Takes every waiting message (without waiting) and returns them in order.
    std::vector<MSG> drain(HWND filter = nullptr) {
        std::vector<MSG> out;
        MSG m;
        while (PeekMessage(&m, filter, 0, 0, PM_REMOVE)) {
            if (m.message == WM_PAINT) {
                // PM_REMOVE does not take away WM_PAINT while an area is invalid; without
                // validating, this loop would never end.
                ValidateRect(m.hwnd, nullptr);
                continue;
            }
            out.push_back(m);
        }
        return out;
    }
    // Counts messages that reached the procedure; those taken by drain are not dispatched and do
    // not count.
    size_t count(UINT msg) {
        size_t n = 0;
        for (auto& s : seen()) n += s.msg == msg;
        return n;
    }
};
