// Toolkit input as the platform's messages: buttons, modifiers, double clicks by time and
// distance, capture, key messages and WM_CHAR, the key state, cursor warp and carets.
#include "fixture.h"

#include <utility>

namespace {
// Drops paint, activation and other messages that drain() also returns, so the tests can count
// exactly the mouse input they injected.
std::vector<MSG> mouse_only(const std::vector<MSG>& v) {
    std::vector<MSG> r;
    for (auto& m : v)
        if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) r.push_back(m);
    return r;
}
}  // namespace

TEST_F(WinTest, MouseButtonsAndModifiersBecomeMessageBits) {
    HWND h = make();
    // A button with its modifiers, the two messages expected and the MK_ bits of the press.
    struct Case {
        int button;
        DWORD mods;
        UINT down, up;
        WPARAM down_bits;
    } cases[] = {
        {VK_LBUTTON, 0, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON},
        {VK_RBUTTON, WIN_INJECT_SHIFT, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON | MK_SHIFT},
        {VK_MBUTTON, WIN_INJECT_CONTROL, WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON | MK_CONTROL},
    };
    for (const Case& c : cases) {
        clock.advance(1000);   // no double clicks between cases
        win_inject_mouse(h, WinMouseAction::press, 12, 34, c.button, c.mods);
        win_inject_mouse(h, WinMouseAction::release, 12, 34, c.button, c.mods);
        std::vector<MSG> got = mouse_only(drain());
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].message, c.down);
        EXPECT_EQ(got[0].wParam, c.down_bits);
        EXPECT_EQ(GET_X_LPARAM(got[0].lParam), 12);
        EXPECT_EQ(GET_Y_LPARAM(got[0].lParam), 34);
        EXPECT_EQ(got[1].message, c.up);
        // On release the button's own bit is already gone but the modifiers stay: MK_RBUTTON |
        // MK_SHIFT becomes MK_SHIFT.
        EXPECT_EQ(got[1].wParam, c.down_bits & ~(MK_LBUTTON | MK_RBUTTON | MK_MBUTTON));
    }
}

// The steps build on each other, each click being judged against the one before. The click at x 13
// is 3 pixels from 10 and so counts as a new first click; the one at 14 is 1 pixel from that and
// doubles it. The order of the rows must therefore stay.
TEST_F(WinTest, DoubleClickNeedsTimeDistanceAndTheClassStyle) {
    HWND h = make();
    HWND plain = make("recplain");
    struct Step {
        HWND hwnd;
        DWORD wait;
        int x;
        UINT want;
    } steps[] = {
        {h, 1000, 10, WM_LBUTTONDOWN},
        {h, 499, 10, WM_LBUTTONDBLCLK},   // within 500 ms
        {h, 100, 10, WM_LBUTTONDOWN},     // a third click starts over
        {h, 501, 10, WM_LBUTTONDOWN},     // too late
        {h, 100, 13, WM_LBUTTONDOWN},     // too far (more than 2 pixels)
        {h, 100, 14, WM_LBUTTONDBLCLK},
        {plain, 1000, 10, WM_LBUTTONDOWN},
        {plain, 100, 10, WM_LBUTTONDOWN},   // no CS_DBLCLKS
    };
    int i = 0;
    for (const Step& s : steps) {
        clock.advance(s.wait);
        win_inject_mouse(s.hwnd, WinMouseAction::press, s.x, 20, VK_LBUTTON, 0);
        win_inject_mouse(s.hwnd, WinMouseAction::release, s.x, 20, VK_LBUTTON, 0);
        std::vector<MSG> got = mouse_only(drain());
        // Exactly the press and the release: a double click replaces the second press message and
        // does not add one.
        ASSERT_EQ(got.size(), 2u) << "step " << i;
        EXPECT_EQ(got[0].message, s.want) << "step " << i;
        ++i;
    }
}

TEST_F(WinTest, MouseMovesCollapseAndCaptureRedirects) {
    HWND a = make(), b = make();
    MoveWindow(b, 300, 10, 100, 100, TRUE);
    drain();
    // Five moves with nothing read in between leave one message, which has the last position, x 4.
    for (int x = 0; x < 5; ++x) win_inject_mouse(a, WinMouseAction::move, x, 5, 0, 0);
    std::vector<MSG> got = mouse_only(drain());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(got[0].lParam), 4);
    // with capture, b's moves go to a in a's client coordinates (negative is fine)
    SetCapture(a);
    // The point is b's client origin, so the 290 expected below is the horizontal distance between
    // the client origins of the two windows.
    win_inject_mouse(b, WinMouseAction::move, 0, 0, 0, 0);
    got = mouse_only(drain());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].hwnd, a);
    EXPECT_EQ(GET_X_LPARAM(got[0].lParam), 290);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    // a warp is seen as a move, as on the platform
    POINT p{50, 60};
    ClientToScreen(a, &p);
    // Takes screen coordinates, hence the ClientToScreen before it; the message that follows is in
    // client coordinates again, x 50.
    SetCursorPos(p.x, p.y);
    got = mouse_only(drain());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].hwnd, a);
    EXPECT_EQ(GET_X_LPARAM(got[0].lParam), 50);
    POINT c;
    GetCursorPos(&c);
    EXPECT_EQ(c.x, p.x);
    RECT clip{0, 0, 20, 20};
    ClipCursor(&clip);
    // The right and bottom edges of the clip rectangle are exclusive, so 500 is held at 19 in both
    // directions.
    SetCursorPos(500, 500);
    GetCursorPos(&c);
    EXPECT_EQ(c.x, 19);
    EXPECT_EQ(c.y, 19);
    // The clip belongs to the whole desktop and not to a window; left in place, it would confine
    // the cursor in later tests.
    ClipCursor(nullptr);
}

// Each row is pressed, translated and released. Ctrl+C gives 3, the letter's place in the
// alphabet, and Shift+1 gives "!" as on a US keyboard. F10 arrives as a system key even without
// Alt, but makes no character.
TEST_F(WinTest, KeysBecomeVirtualKeysAndTranslateMakesCharacters) {
    HWND h = make();
    struct Case {
        int vk;
        DWORD mods;
        UINT down;
        UINT chr;   // WM_CHAR or WM_SYSCHAR, 0 none
        int ch;
    } cases[] = {
        {'A', 0, WM_KEYDOWN, WM_CHAR, 'a'},
        {'A', WIN_INJECT_SHIFT, WM_KEYDOWN, WM_CHAR, 'A'},
        {'C', WIN_INJECT_CONTROL, WM_KEYDOWN, WM_CHAR, 3},
        {'1', WIN_INJECT_SHIFT, WM_KEYDOWN, WM_CHAR, '!'},
        {VK_ESCAPE, 0, WM_KEYDOWN, WM_CHAR, 27},
        {VK_RETURN, 0, WM_KEYDOWN, WM_CHAR, 13},
        {VK_LEFT, 0, WM_KEYDOWN, 0, 0},
        {'F', WIN_INJECT_ALT, WM_SYSKEYDOWN, WM_SYSCHAR, 'f'},
        {VK_F10, 0, WM_SYSKEYDOWN, 0, 0},
        {VK_F5, 0, WM_KEYDOWN, 0, 0},
    };
    for (const Case& c : cases) {
        win_inject_key(h, c.vk, true, c.mods);
        MSG m;
        ASSERT_TRUE(PeekMessage(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
        EXPECT_EQ(m.message, c.down) << c.vk;
        EXPECT_EQ(m.wParam, WPARAM(c.vk));
        // Bit 29 tells whether Alt is down, so it stays 0 for F10 although that is a
        // WM_SYSKEYDOWN.
        EXPECT_EQ((m.lParam >> 29) & 1, (c.mods & WIN_INJECT_ALT) ? 1 : 0);
        if (c.mods & WIN_INJECT_SHIFT) {
            EXPECT_LT(GetKeyState(VK_SHIFT), 0);
        }
        TranslateMessage(&m);
        // The range from WM_CHAR to WM_SYSCHAR also takes in WM_SYSKEYDOWN and WM_SYSKEYUP. The
        // key down has been removed and the key up is not injected until later, so only a
        // character can be found here.
        bool has = PeekMessage(&m, nullptr, WM_CHAR, WM_SYSCHAR, PM_REMOVE);
        EXPECT_EQ(has, c.chr != 0) << c.vk;
        if (has) {
            EXPECT_EQ(m.message, c.chr);
            EXPECT_EQ(int(m.wParam), c.ch);
        }
        win_inject_key(h, c.vk, false, c.mods);
        ASSERT_TRUE(PeekMessage(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
        EXPECT_TRUE(m.message == WM_KEYUP || m.message == WM_SYSKEYUP);
        // Bit 31 is the transition state, 1 for a key being released.
        EXPECT_EQ((m.lParam >> 31) & 1, 1);
        EXPECT_GE(GetKeyState(c.vk), 0);
    }
    // The Shift given as a modifier must not stay down once its key has been released.
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
}

// Two views of one key: GetAsyncKeyState changes with the injection, GetKeyState only when the
// message is taken from the queue. Mouse buttons follow the second rule as well.
TEST_F(WinTest, KeyStateFollowsTakenMessagesAndToggles) {
    HWND h = make();
    win_inject_key(h, VK_SCROLL, true, 0);
    EXPECT_LT(GetAsyncKeyState(VK_SCROLL), 0);   // at once
    EXPECT_EQ(GetKeyState(VK_SCROLL), 0);         // not yet taken
    drain();
    // The high bit means down and the low bit toggled, so the first press sets both. After the
    // release only the 1 is left.
    EXPECT_EQ(GetKeyState(VK_SCROLL) & 0x8001, 0x8001);
    win_inject_key(h, VK_SCROLL, false, 0);
    drain();
    EXPECT_EQ(GetKeyState(VK_SCROLL), 1);   // up, toggled on
    win_inject_mouse(h, WinMouseAction::press, 1, 1, VK_LBUTTON, 0);
    drain();
    EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
    win_inject_mouse(h, WinMouseAction::release, 1, 1, VK_LBUTTON, 0);
    drain();
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
}

TEST_F(WinTest, DisabledWindowGetsNoInput) {
    HWND h = make();
    EnableWindow(h, FALSE);
    win_inject_mouse(h, WinMouseAction::press, 1, 1, VK_LBUTTON, 0);
    win_inject_key(h, 'A', true, 0);
    EXPECT_TRUE(drain().empty());
    // EnableWindow returns whether the window was disabled before the call, not whether it
    // succeeded.
    EXPECT_TRUE(EnableWindow(h, TRUE));   // it was disabled
}

TEST_F(WinTest, CursorsAndShowCounter) {
    HWND h = make();
    HCURSOR cross = LoadCursor(nullptr, IDC_CROSS);
    // 32515 is the number behind IDC_CROSS. A cursor registered by the program has none and gives
    // 0, as checked for the pencil below.
    EXPECT_EQ(win_cursor_id(cross), 32515);
    EXPECT_EQ(LoadCursor(nullptr, IDC_CROSS), cross);
    // One bit per pixel: 32 pixels make 4 bytes a row, times 32 rows. Ones in the AND plane with
    // zeros in the XOR plane leave the screen as it is.
    uint8_t and_plane[32 * 4], xor_plane[32 * 4];
    memset(and_plane, 0xFF, sizeof and_plane);
    memset(xor_plane, 0, sizeof xor_plane);
    win_register_cursor("PENCIL", 0, 31, 32, 32, and_plane, xor_plane);
    // Registered as "PENCIL" and found in lower case, so names match without regard to case.
    HCURSOR pencil = LoadCursor(nullptr, "pencil");
    ASSERT_NE(pencil, nullptr);
    EXPECT_EQ(win_cursor_id(pencil), 0);
    win_inject_mouse(h, WinMouseAction::move, 3, 3, 0, 0);
    EXPECT_EQ(SetCursor(pencil), nullptr);
    EXPECT_EQ(GetCursor(), pencil);
    // The call returns the new count, and the cursor shows while it is 0 or more. Two hides and
    // two shows bring it back to 0, so the next test starts with a visible cursor.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
}

TEST_F(WinTest, CaretIsAnXorBarThatBlinksAndLeavesNoTrace) {
    HWND h = make();
    drain();
    COLORREF before = win_read_pixel(h, 5, 5);
    // At (4, 2) this caret covers x 4 to 5 and y 2 to 11, so pixel (5, 5) lies inside and (6, 5)
    // just outside.
    ASSERT_TRUE(CreateCaret(h, nullptr, 2, 10));
    SetCaretPos(4, 2);
    EXPECT_EQ(win_read_pixel(h, 5, 5), before);   // hidden until shown
    ShowCaret(h);
    // Inverting sets the unused top byte too, and the mask clears it again to match a COLORREF.
    EXPECT_EQ(win_read_pixel(h, 5, 5), (~before) & 0xFFFFFF);
    EXPECT_EQ(win_read_pixel(h, 6, 5), before);   // 2 pixels wide
    clock.advance(GetCaretBlinkTime());
    MSG m;
    // The blink happens while the queue is looked at, not when the clock moves, so each step needs
    // a peek; PM_NOREMOVE leaves the messages alone.
    PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_EQ(win_read_pixel(h, 5, 5), before);   // blinked off
    clock.advance(GetCaretBlinkTime());
    PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_NE(win_read_pixel(h, 5, 5), before);
    // Destroyed while it is showing, the case in which the pixels under it have to be put back.
    DestroyCaret();
    EXPECT_EQ(win_read_pixel(h, 5, 5), before);
}

TEST_F(WinTest, MouseCoordinatesAreClientCoordinatesBelowAMenuBar) {
    HWND h = make();
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 1, "&Open");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    ASSERT_TRUE(SetMenu(h, bar));
    // Empties the queue after the menu bar has been added, so the press is the only mouse message
    // left to count.
    drain();
    win_inject_mouse(h, WinMouseAction::press, 10, 7, VK_LBUTTON, 0);
    std::vector<MSG> got = mouse_only(drain());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(got[0].lParam), 10);
    // The bar takes height from the window, yet y stays 7, since it counts from the client area
    // below the bar.
    EXPECT_EQ(GET_Y_LPARAM(got[0].lParam), 7);
    POINT p{10, 7}, c;
    ClientToScreen(h, &p);
    GetCursorPos(&c);
    EXPECT_EQ(c.x, p.x);
    EXPECT_EQ(c.y, p.y);
    EXPECT_EQ(WindowFromPoint(p), h);
    // Lets the button go, so that it does not count as held afterwards.
    win_inject_mouse(h, WinMouseAction::release, 10, 7, VK_LBUTTON, 0);
}

TEST_F(WinTest, MinimiseAndRestoreAreSizeMessages) {
    HWND h = make();
    ShowWindow(h, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(h));
    ShowWindow(h, SW_RESTORE);
    EXPECT_FALSE(IsIconic(h));
    // The sizes in the order they arrived. Only the first and last are compared, as further
    // WM_SIZE messages may come in between.
    std::vector<WPARAM> kinds;
    for (auto& s : seen())
        if (s.msg == WM_SIZE) kinds.push_back(s.wp);
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(kinds.front(), SIZE_MINIMIZED);
    EXPECT_EQ(kinds.back(), SIZE_RESTORED);
}

namespace {
HWND g_doomed = nullptr;
LRESULT destroying_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    // The exchange empties g_doomed before DestroyWindow runs, so messages sent during the
    // destruction cannot start it a second time.
    if (m == WM_ACTIVATEAPP && g_doomed) DestroyWindow(std::exchange(g_doomed, nullptr));
    return recording_proc(h, m, wp, lp);
}
}  // namespace

TEST_F(WinTest, TheProgramsActivationReachesEveryTopLevelWindowOncePerChange) {
    WNDCLASS wc{};
    wc.lpfnWndProc = destroying_proc;
    wc.lpszClassName = "destroyer";
    RegisterClass(&wc);
    // Created first because it must be told first: its handler destroys the doomed window before
    // that one's turn comes.
    HWND first = CreateWindowEx(0, "destroyer", "", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    HWND main = make();
    // A child is not a top-level window and gets no WM_ACTIVATEAPP, while the invisible popup made
    // next does.
    HWND child = CreateWindowEx(0, "rec", "", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, main, nullptr, nullptr, nullptr);
    HWND hidden = CreateWindowEx(0, "rec", "", WS_POPUP, 0, 0, 20, 20, main, nullptr, nullptr, nullptr);
    HWND doomed = CreateWindowEx(0, "rec", "", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(first && main && child && hidden && doomed);
    // Returns the activations since the last call and clears the log, so that each check sees its
    // own change only.
    auto activations = [] {
        std::vector<std::pair<HWND, WPARAM>> r;
        for (auto& s : seen())
            if (s.msg == WM_ACTIVATEAPP) r.emplace_back(s.hwnd, s.wp);
        seen().clear();
        return r;
    };
    using Got = std::vector<std::pair<HWND, WPARAM>>;
    seen().clear();
    win_inject_app_activation(true);  // already active: no message
    EXPECT_EQ(activations(), Got{});
    g_doomed = doomed;  // the first window's handler destroys a window not yet told
    win_inject_app_activation(false);
    // The doomed window is missing although it was alive when the change began: the walk over the
    // windows has to cope with one that goes away on the way.
    EXPECT_EQ(activations(), (Got{{first, FALSE}, {main, FALSE}, {hidden, FALSE}}));
    win_inject_app_activation(false);
    EXPECT_EQ(activations(), Got{});
    win_inject_app_activation(true);
    EXPECT_EQ(activations(), (Got{{first, TRUE}, {main, TRUE}, {hidden, TRUE}}));
    EXPECT_FALSE(IsWindow(doomed));
}
