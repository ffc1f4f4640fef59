// User-abort polling on the real queue: Esc and the right or middle button of the main window
// cancel; other input is removed unseen; the switch; the waits and peeks.
#include "fixture.h"

#include "plot/data/reader.h"
#include "plot/kernel/abort_poll.h"
#include "plot/shell/startup.h"

namespace {

class PollTest : public WinTest {
protected:
    HWND main_w = nullptr, other = nullptr;
    void SetUp() override {
        WinTest::SetUp();
        main_w = make();
        other = make();
        app_main_window = main_w;
        drain();
    }
    void TearDown() override {
        WinTest::TearDown();
    }
    void click(HWND h, int button) {
        win_inject_mouse(h, WinMouseAction::press, 5, 5, button, 0);
        win_inject_mouse(h, WinMouseAction::release, 5, 5, button, 0);
    }
    void key(HWND h, int vk) {
        win_inject_key(h, vk, true, 0);
        win_inject_key(h, vk, false, 0);
    }
};

}  // namespace

TEST_F(PollTest, CancelsOnEscapeAndRightOrMiddleButtonOfTheMainWindowOnly) {
    struct Case {
        const char* what;
        bool to_main;
        int vk;       // a key, or 0
        int button;   // a button, or 0
        int want;
    } cases[] = {
        {"Esc", true, VK_ESCAPE, 0, 1},         {"Esc elsewhere", false, VK_ESCAPE, 0, 0},
        {"letter", true, 'A', 0, 0},            {"left click", true, 0, VK_LBUTTON, 0},
        {"right button", true, 0, VK_RBUTTON, 1}, {"middle button", true, 0, VK_MBUTTON, 1},
        {"right elsewhere", false, 0, VK_RBUTTON, 0},
    };
    for (const Case& c : cases) {
        clock.advance(1000);
        HWND h = c.to_main ? main_w : other;
        if (c.vk) key(h, c.vk);
        else click(h, c.button);
        EXPECT_EQ(poll_user_abort(), c.want) << c.what;
        // the input is gone either way: nothing of it is processed later
        MSG m;
        EXPECT_FALSE(PeekMessage(&m, nullptr, WM_KEYDOWN, WM_KEYUP, PM_NOREMOVE)) << c.what;
        EXPECT_FALSE(PeekMessage(&m, nullptr, WM_MOUSEMOVE, WM_MBUTTONDBLCLK, PM_NOREMOVE)) << c.what;
        EXPECT_TRUE(seen().empty() || seen().back().msg != WM_LBUTTONDOWN) << c.what;
    }
}

TEST_F(PollTest, SwitchedOffItAnswersNoAndLeavesTheQueue) {
    poll_enabled = 0;
    key(main_w, VK_ESCAPE);
    EXPECT_EQ(poll_user_abort(), 0);
    MSG m;
    EXPECT_TRUE(PeekMessage(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
    poll_enabled = 1;
    EXPECT_EQ(poll_user_abort(), 1);
}

TEST_F(PollTest, BetweenLooksAtTheQueueOnlyTheClockIsRead) {
    EXPECT_EQ(poll_user_abort(), 0);   // the first poll looks
    key(main_w, VK_ESCAPE);
    clock.advance(POLL_INTERVAL_MS - 1);
    EXPECT_EQ(poll_user_abort(), 0);   // too soon: the Esc waits in the queue
    MSG m;
    EXPECT_TRUE(PeekMessage(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
    clock.advance(1);
    EXPECT_EQ(poll_user_abort(), 1);
    // after a reset the next poll looks at once
    key(main_w, VK_ESCAPE);
    poll_reset();
    EXPECT_EQ(poll_user_abort(), 1);
}

TEST_F(PollTest, CancelDuringAReadAsksTheReaderToStop) {
    rd_state.depth = 1;
    rd_state.stop_request = 0;
    click(main_w, VK_LBUTTON);
    EXPECT_EQ(poll_user_abort(), 0);
    EXPECT_EQ(rd_state.stop_request, 0);
    click(main_w, VK_RBUTTON);
    clock.advance(POLL_INTERVAL_MS);
    EXPECT_EQ(poll_user_abort(), 1);
    EXPECT_EQ(rd_state.stop_request, 1);
    rd_state.depth = 0;
}

TEST_F(PollTest, WaitEndsOnACharacterOrAButtonAndReleasesTheCapture) {
    win_inject_mouse(main_w, WinMouseAction::move, 7, 7, 0, 0);
    key(main_w, 'Q');
    poll_wait_key_or_click("waiting...");
    EXPECT_EQ(GetCapture(), nullptr);
    MSG m;
    EXPECT_TRUE(PeekMessage(&m, nullptr, WM_KEYUP, WM_KEYUP, PM_NOREMOVE));   // the rest stays
    drain();
    click(main_w, VK_MBUTTON);
    poll_wait_key_or_click(nullptr);
    EXPECT_EQ(count(WM_MBUTTONDOWN), 0u);   // taken, not dispatched
}

TEST_F(PollTest, FlushesAndPeeks) {
    key(main_w, 'A');
    click(main_w, VK_LBUTTON);
    poll_flush_keys();
    MSG m;
    EXPECT_FALSE(PeekMessage(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
    EXPECT_TRUE(PeekMessage(&m, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE));
    EXPECT_EQ(poll_take_button('r'), 0);
    EXPECT_EQ(poll_take_button('l'), 1);
    poll_flush_clicks();
    EXPECT_FALSE(PeekMessage(&m, nullptr, WM_LBUTTONDOWN, WM_MBUTTONDBLCLK, PM_NOREMOVE));
    // a key down gives 0 and is translated; its WM_CHAR comes next
    win_inject_key(main_w, 'B', true, WIN_INJECT_SHIFT);
    EXPECT_EQ(poll_key_char(), 0);
    EXPECT_EQ(poll_key_char_alias(), 'B');
    EXPECT_EQ(poll_key_char(), 0);   // nothing waits
    EXPECT_EQ(poll_syscommand_pending(), 0);
    PostMessage(main_w, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(poll_syscommand_pending(), 1);
    EXPECT_EQ(poll_syscommand_pending(), 1);   // not removed
}

namespace {
HWND g_release_to = nullptr;
void release_left(void*) { win_inject_mouse(g_release_to, WinMouseAction::release, 9, 9, VK_LBUTTON, 0); }
}  // namespace

TEST_F(PollTest, LeftButtonHeldUntilItsReleaseIsQueued) {
    win_inject_mouse(main_w, WinMouseAction::press, 9, 9, VK_LBUTTON, 0);
    drain();
    EXPECT_EQ(poll_left_button_down(), 1);
    win_inject_mouse(main_w, WinMouseAction::release, 9, 9, VK_LBUTTON, 0);
    EXPECT_EQ(poll_left_button_down(), 0);   // the release waits in the queue
    drain();
    // the pump keeps button messages flowing while held and gives back a capture it took
    win_inject_mouse(main_w, WinMouseAction::press, 9, 9, VK_LBUTTON, 0);
    drain();
    SetActiveWindow(main_w);
    g_release_to = main_w;
    clock.idle = release_left;
    poll_pump_while_dragging();
    EXPECT_EQ(GetCapture(), nullptr);
    clock.idle = nullptr;
}
