// The queue: posted order and ranges, synchronous sends, paint and timers only when idle,
// nested loops with WM_QUIT, the hook and accelerators, timers under the manual clock.
#include "fixture.h"

// The wParams 1 to 4 number the messages in posting order, so each check can tell which one a
// filter picked.
TEST_F(WinTest, PostedMessagesComeInOrderAndRangesPickOut) {
    HWND a = make(), b = make();
    PostMessage(a, WM_USER + 1, 1, 0);
    PostMessage(b, WM_USER + 2, 2, 0);
    PostMessage(a, WM_USER + 3, 3, 0);
    PostMessage(nullptr, WM_USER + 4, 4, 0);
    MSG m;
    // a range and a window filter each pick the first match, leaving the rest in order
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER + 2, WM_USER + 3, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 2u);
    ASSERT_TRUE(PeekMessage(&m, a, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, 1u);
    // A window handle of -1 selects messages posted with a null window, so 4 is taken although 1
    // to 3 are older.
    ASSERT_TRUE(PeekMessage(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 4u);   // thread messages only
    ASSERT_TRUE(PeekMessage(&m, a, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(PeekMessage(&m, a, WM_USER + 3, WM_USER + 3, PM_NOREMOVE));
    std::vector<MSG> rest = drain();
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].wParam, 1u);
    EXPECT_EQ(rest[1].wParam, 2u);
}

static int g_depth_max = 0;
// Logs once on entry and once on exit, with the nested send in between. Starting at wp 0 it goes
// down to 3; the innermost call returns 1 and each level adds 1, giving 4.
static LRESULT reentrant_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER) {
        seen().push_back({h, m, wp, 0});
        g_depth_max = std::max(g_depth_max, int(wp));
        LRESULT inner = wp < 3 ? SendMessage(h, WM_USER, wp + 1, 0) : 0;
        seen().push_back({h, WM_USER + 100, wp, 0});
        return inner + 1;
    }
    return DefWindowProc(h, m, wp, lp);
}

TEST_F(WinTest, SendMessageCallsTheProcedureAtOnceAndNests) {
    WNDCLASS wc{};
    wc.lpfnWndProc = reentrant_proc;
    wc.lpszClassName = "reent";
    RegisterClass(&wc);
    HWND h = CreateWindowEx(0, "reent", "", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    // Posted first, so it is already waiting while the nested sends run.
    PostMessage(h, WM_USER + 50, 0, 0);
    seen().clear();
    EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 4);
    ASSERT_EQ(seen().size(), 8u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(seen()[size_t(i)].wp, WPARAM(i));           // in on the way down
        // The exits mirror the entries: index 7 is the exit of wp 0 and index 4 that of wp 3.
        EXPECT_EQ(seen()[size_t(7 - i)].wp, WPARAM(i));       // out on the way up
        EXPECT_EQ(seen()[size_t(7 - i)].msg, WM_USER + 100u);
    }
    // the posted message was not touched by the sends
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, h, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 50u);
}

TEST_F(WinTest, PaintAndTimerComeOnlyWhenNothingIsPosted) {
    HWND h = make();
    // Removes the paint left from creation, so the WM_PAINT in the list comes from the
    // InvalidateRect below.
    ValidateRect(h, nullptr);
    SetTimer(h, 5, 100, nullptr);
    // The 100 ms timer is overdue and the window invalid before anything is posted, yet both have
    // to wait behind the posted messages.
    clock.advance(150);
    InvalidateRect(h, nullptr, FALSE);
    PostMessage(h, WM_USER + 1, 0, 0);
    PostMessage(h, WM_USER + 2, 0, 0);
    std::vector<UINT> order;
    MSG m;
    // Stops after the four expected messages; another GetMessage would wait for the next timer
    // deadline.
    for (int i = 0; i < 4 && GetMessage(&m, nullptr, 0, 0); ++i) {
        order.push_back(m.message);
        DispatchMessage(&m);   // WM_PAINT: DefWindowProc validates
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_PAINT, WM_TIMER}));
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));   // painted, timer rearmed
    // a paint filtered out by the range does not hide a later posted message
    InvalidateRect(h, nullptr, FALSE);
    PostMessage(h, WM_USER + 3, 0, 0);
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_PAINT);
    // Without a filter the posted message wins over the paint, although the window was invalidated
    // first.
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 3u);
}

TEST_F(WinTest, PaintOfAHiddenWindowWaitsUntilItIsShown) {
    // Created without WS_VISIBLE: the invalid area is remembered, but no WM_PAINT is produced
    // until ShowWindow.
    HWND h = CreateWindowEx(0, "rec", "", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    InvalidateRect(h, nullptr, TRUE);
    MSG m;
    EXPECT_FALSE(PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    ShowWindow(h, SW_SHOW);
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    EXPECT_EQ(m.hwnd, h);
}

TEST_F(WinTest, TimersFollowTheReplacedClock) {
    HWND h = make();
    // Set before the timers, because their deadlines count from the current time: 10000 + 500 and
    // 10000 + 1200.
    clock.t = 10000;
    SetTimer(h, 7, 500, nullptr);
    SetTimer(h, 8, 1200, nullptr);
    std::vector<std::pair<UINT_PTR, DWORD>> got;
    MSG m;
    while (got.size() < 5 && GetMessage(&m, nullptr, 0, 0)) {
        // Other messages, such as the new window's paint, are dispatched but left out of the list.
        if (m.message == WM_TIMER) got.emplace_back(m.wParam, m.time);
        DispatchMessage(&m);
    }
    // the loop never slept: the clock moved from one deadline to the next
    std::vector<std::pair<UINT_PTR, DWORD>> want{{7, 10500}, {7, 11000}, {8, 11200}, {7, 11500}, {7, 12000}};
    EXPECT_EQ(got, want);
    KillTimer(h, 7);
    KillTimer(h, 8);
    // With both timers gone there is no deadline to move to, so the wait falls to the idle
    // callback. Posting a quit from it lets GetMessage return.
    clock.idle = [](void*) { PostQuitMessage(3); };
    EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), FALSE);
    EXPECT_EQ(m.wParam, 3u);
    DWORD before = GetTickCount();
    Sleep(1000);
    // Sleep moves the manual clock by exactly the time asked for. The unsigned difference would
    // hold even if the tick count wrapped.
    EXPECT_EQ(GetTickCount() - before, 1000u);
}

static std::vector<int> g_timer_log;
static void timer_proc(HWND, UINT, UINT_PTR id, DWORD) { g_timer_log.push_back(int(id)); }

TEST_F(WinTest, ThreadTimerWithProcedureIsCalledByDispatch) {
    g_timer_log.clear();
    // With a null window the id passed in is ignored and a new one is returned; that one is needed
    // for KillTimer.
    UINT_PTR id = SetTimer(nullptr, 0, 40, timer_proc);
    ASSERT_NE(id, 0u);
    MSG m;
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_TIMER);
    // There is no window procedure to call, so dispatch goes to timer_proc with the timer's id.
    DispatchMessage(&m);
    EXPECT_EQ(g_timer_log, std::vector<int>{int(id)});
    EXPECT_TRUE(KillTimer(nullptr, id));
}

static int g_nested_quit = 0;
TEST_F(WinTest, NestedLoopHandsTheQuitBackOut) {
    HWND h = make();
    PostMessage(h, WM_USER + 1, 0, 0);
    // The quit is requested before the loop starts, but the message posted earlier is still
    // delivered first, as the count at the end shows.
    PostQuitMessage(9);
    MSG m;
    // an inner loop stops at WM_QUIT and puts it back for the outer one, as modal loops do
    while (GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
    g_nested_quit = int(m.wParam);
    // GetMessage consumed the WM_QUIT when it returned FALSE. Unless it is posted again with the
    // same code, the outer loop would keep waiting.
    PostQuitMessage(g_nested_quit);
    EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), FALSE);
    EXPECT_EQ(m.wParam, 9u);
    EXPECT_EQ(count(WM_USER + 1), 1u);
}

static std::vector<UINT> g_hooked;
static HHOOK g_hook = nullptr;
// Logs the number before changing it, so the list holds WM_USER + 7 while the caller receives
// WM_USER + 8. The wp tells a removal from a mere peek, and only removals are logged.
static LRESULT get_message_hook(int code, WPARAM wp, LPARAM lp) {
    auto* m = reinterpret_cast<MSG*>(lp);
    if (wp == PM_REMOVE) g_hooked.push_back(m->message);
    if (m->message == WM_USER + 7) m->message = WM_USER + 8;   // a hook may change the message
    return CallNextHookEx(g_hook, code, wp, lp);
}

TEST_F(WinTest, GetMessageHookSeesEachTakenMessageFirst) {
    g_hooked.clear();
    HWND h = make();
    // A pending paint would otherwise be able to join the hooked messages and upset the exact
    // list.
    ValidateRect(h, nullptr);
    g_hook = SetWindowsHookEx(WH_GETMESSAGE, get_message_hook, nullptr, GetCurrentThreadId());
    ASSERT_NE(g_hook, nullptr);
    PostMessage(h, WM_USER + 7, 0, 0);
    PostMessage(h, WM_MOUSEMOVE, 0, 0);
    MSG m;
    PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);   // a peek without removal is seen as such
    EXPECT_TRUE(g_hooked.empty());
    // The queued message is still WM_USER + 7 at this point: the change made by the hook during
    // the peek reached just the caller's copy.
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_USER + 8u);
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(g_hooked, (std::vector<UINT>{WM_USER + 7, WM_MOUSEMOVE}));
    EXPECT_TRUE(UnhookWindowsHookEx(g_hook));
    PostMessage(h, WM_USER + 9, 0, 0);
    GetMessage(&m, nullptr, 0, 0);
    EXPECT_EQ(g_hooked.size(), 2u);
}

// Every modifier must match, absent ones included: Ctrl+C gives 152, but Ctrl+Shift+C and a plain
// C give nothing.
TEST_F(WinTest, AcceleratorNeedsTheExactModifiers) {
    HWND h = make();
    ValidateRect(h, nullptr);
    const ACCEL table[] = {{FVIRTKEY | FCONTROL, 'C', 152}, {FVIRTKEY | FSHIFT, VK_DELETE, 151},
                           {FVIRTKEY | FALT, VK_BACK, 150}};
    win_register_accelerators("qmAcc", table, 3);
    HACCEL acc = LoadAccelerators(nullptr, "QMACC");
    ASSERT_NE(acc, nullptr);
    struct Case {
        int vk;
        DWORD mods;
        int cmd;   // 0: not translated
    } cases[] = {{'C', WIN_INJECT_CONTROL, 152}, {'C', WIN_INJECT_CONTROL | WIN_INJECT_SHIFT, 0},
                 {'C', 0, 0}, {VK_DELETE, WIN_INJECT_SHIFT, 151}, {VK_BACK, WIN_INJECT_ALT, 150}};
    for (const Case& c : cases) {
        // Otherwise the command of the previous case would be counted for this one.
        seen().clear();
        win_inject_key(h, c.vk, true, c.mods);
        win_inject_key(h, c.vk, false, c.mods);
        MSG m;
        int got = 0;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            // A translated key sends WM_COMMAND straight to the window, so it is looked for in
            // seen() and not in the queue. Untranslated messages are dropped here without
            // dispatch.
            if (!TranslateAccelerator(h, acc, &m)) continue;
            for (auto& s : seen()) {
                if (s.msg != WM_COMMAND) continue;
                got = LOWORD(s.wp);
                // A high word of 1 marks a command from an accelerator; a menu pick has 0.
                EXPECT_EQ(HIWORD(s.wp), 1);
            }
        }
        EXPECT_EQ(got, c.cmd) << "vk " << c.vk << " mods " << c.mods;
    }
}

TEST_F(WinTest, DestroyedWindowLosesItsMessagesAndTimers) {
    HWND h = make();
    PostMessage(h, WM_USER, 0, 0);
    SetTimer(h, 1, 10, nullptr);
    EXPECT_TRUE(DestroyWindow(h));
    EXPECT_FALSE(IsWindow(h));
    EXPECT_GE(count(WM_DESTROY), 1u);
    MSG m;
    // Well past the 10 ms timer, so it would fire here if it had outlived its window.
    clock.advance(100);
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
}

TEST_F(WinTest, CreationSendsCreateSizeMoveAndChildrenEnumerateInOrder) {
    HWND p = CreateWindowEx(0, "rec", "parent", WS_OVERLAPPED, 30, 40, 300, 200, nullptr, nullptr, nullptr, nullptr);
    std::vector<UINT> first;
    // Copied before the children are created, since their messages go to the same list.
    for (auto& s : seen()) first.push_back(s.msg);
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(first[0], WM_CREATE);
    EXPECT_EQ(first[1], WM_SIZE);
    EXPECT_EQ(seen()[1].lp, MAKELPARAM(300, 200));
    EXPECT_EQ(first[2], WM_MOVE);
    // For a child window the menu argument carries the control id, which GetDlgCtrlID reads back.
    HWND c1 = CreateWindowEx(0, "rec", "", WS_CHILD | WS_VISIBLE, 5, 6, 20, 20, p, reinterpret_cast<HMENU>(101), nullptr, nullptr);
    HWND c2 = CreateWindowEx(0, "BUTTON", "b", WS_CHILD | WS_VISIBLE, 30, 6, 20, 20, p, reinterpret_cast<HMENU>(102), nullptr, nullptr);
    EXPECT_EQ(GetWindow(p, GW_CHILD), c1);
    EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c2);
    EXPECT_EQ(GetDlgCtrlID(c2), 102);
    char cls[16];
    GetClassName(c2, cls, sizeof cls);
    EXPECT_STREQ(cls, "BUTTON");
    POINT pt{0, 0};
    ClientToScreen(c1, &pt);
    // 30 + 5 and, below, 40 + 6: the parent's client area starts at its window origin, with no
    // frame added.
    EXPECT_EQ(pt.x, 35);
    EXPECT_EQ(pt.y, 46);
    EXPECT_EQ(GetWindowLong(c1, GWL_STYLE) & (WS_CHILD | WS_VISIBLE), LONG(WS_CHILD | WS_VISIBLE));
    RECT r;
    MoveWindow(p, 0, 0, 400, 250, TRUE);
    GetClientRect(p, &r);
    EXPECT_EQ(r.right, 400);
    EXPECT_EQ(r.bottom, 250);
    int w = 0, hgt = 0, stride = 0;
    // The pixel buffer has to follow the new size along with the client rectangle.
    ASSERT_NE(win_window_pixels(p, &w, &hgt, &stride), nullptr);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(hgt, 250);
}
