// The running main window: the status strip and its pixels, the tool-bar buttons and their
// commands (with Shift), hints on the test clock, the single shell timer, activation, the
// status-line wait, keys and characters, and the curve tool bar across a restart.
#include <cstring>
#include <string>

#include "app_fixture.h"
#include "plot/platform/win_dialog.h"
#include "plot/platform/win_headless.h"
#include "plot/platform/win_menu.h"
#include "plot/resources/bitmaps.h"
#include "plot/resources/curve_toolbar.h"
#include "plot/shell/curve_menu.h"
#include "plot/shell/curve_toolbar.h"
#include "plot/shell/drag.h"
#include "plot/shell/graph_window.h"
#include "plot/shell/dispatch.h"
#include "plot/shell/toolbar.h"

using namespace app_test;

namespace {

// The commands the dispatch reached since the last clear.
std::vector<int>& reached() {
    // Kept in a function-local static because the observer is a plain callback that gets no
    // pointer to the test. The list outlives each test, so it has to be cleared before every
    // check.
    static std::vector<int> ids;
    return ids;
}
void observe(int id, const char*, bool, void*) { reached().push_back(id); }
// Asks just whether the command was reached. Its position, its count and other commands dispatched
// along the way make no difference.
bool reached_command(int id) { return std::find(reached().begin(), reached().end(), id) != reached().end(); }

bool trace_has(const std::string& text) {
    for (int age = 0; age < TRACE_LINES; ++age)
        if (std::strstr(trace_line(age), text.c_str())) return true;
    return false;
}

// Copied with memcpy because the offset into the string need not be aligned for an int32_t. The
// caller checks the length first.
int32_t int_at(const std::string& bytes, size_t offset) {
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// Runs the real program inside a test. with_program hands its body to on_idle, the body injects
// input and calls pump to have it handled, and the program is then closed. Windows and records may
// be gone once with_program returns, so bodies copy what they measure into locals that are checked
// afterwards. An ASSERT inside a body leaves only that lambda; the closing steps still run.
class Toolbar : public AppTest {
protected:
    // Takes every message that is due by the test clock, after moving it on by ms.
    void pump(DWORD ms = 0) {
        // The clock moves before the queue is read, so timers that fall due within ms are
        // delivered by this same call.
        clock.advance(ms);
        win_pump_toolkit();
        MSG m;
        // The guard ends the loop after 10000 messages, so a handler that keeps posting to itself
        // can't hang the test.
        for (int guard = 0; guard < 10000 && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE); ++guard) {
            if (m.message == WM_QUIT) {
                // PeekMessage has taken the quit message off the queue. It is posted again for the
                // program's own message loop, which would otherwise never end.
                PostQuitMessage(int(m.wParam));
                return;
            }
            // Turns key presses into WM_CHAR messages; without it, code that acts on characters
            // would see nothing of the injected keys.
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    RECT client() const {
        RECT c{};
        GetClientRect(app_main_window, &c);
        return c;
    }
    // Centre of button i in client pixels.
    POINT button_centre(int i) const {
        RECT page;
        page_area_rect(&page);
        // Buttons are numbered from the right edge. With a width of 18 and a right edge at 640,
        // button 2 is centred at 640 - 36 - 9 = 595.
        return POINT{page.right - TB_BUTTON_WIDTH * i - TB_BUTTON_WIDTH / 2, (tb_status_top() + page.bottom) / 2};
    }
    // The pointer moves onto the spot before the press, as with a real mouse. The clock stands
    // still during the call, so two clicks on the same spot in a row would count as a double
    // click.
    void click(POINT p, DWORD mods = 0) {
        win_inject_mouse(app_main_window, WinMouseAction::move, p.x, p.y, 0, mods);
        win_inject_mouse(app_main_window, WinMouseAction::press, p.x, p.y, VK_LBUTTON, mods);
        win_inject_mouse(app_main_window, WinMouseAction::release, p.x, p.y, VK_LBUTTON, mods);
        pump();
    }
    // Runs the program with a data file; body runs once it waits for input, then it closes.
    void with_program(const std::function<void()>& body, std::vector<std::string> words = {}) {
        // Three data points by default, so graph_current has a curve to work with. A test that
        // passes its own words must name a data file itself if it wants one.
        if (words.empty()) words.push_back(write_file("a.dat", "1 2\n2 3\n3 1\n"));
        on_idle = [&] {
            // Boxes a command opens (Paste with an empty clipboard, the help index) are cancelled.
            win_set_dialog_hook([](HWND dialog, void*) { PostMessage(dialog, WM_COMMAND, IDCANCEL, 0); }, nullptr);
            app_set_dispatch_observer(observe, nullptr);
            // Drops the commands that were dispatched while the program started.
            reached().clear();
            body();
            app_set_dispatch_observer(nullptr, nullptr);
            // Edits the buttons made (an autorange marks the graph modified) ask no question.
            for (GraphRecord* g = graph_page_list; g; g = g->next) g->modified = 0;
            // Posted, not sent: the close is handled by the program's own loop after this callback
            // has returned, not in the middle of it.
            PostMessage(app_main_window, WM_CLOSE, 0, 0);
        };
        EXPECT_EQ(run(words), 0);
        // The dialog hook stays in place until the program has ended, so a box opened while
        // closing is cancelled too. It is removed here so that it doesn't act on later tests.
        win_set_dialog_hook(nullptr, nullptr);
    }
    // The leftmost and rightmost x of pixels of a colour in a row range of the client area.
    bool span_of(COLORREF colour, int y0, int y1, int x0, int x1, int* first, int* last) const {
        *first = 1 << 30;
        *last = -1;
        // Both ranges include their ends. If no pixel matches, first stays at 2^30 and last at -1,
        // so a caller that ignores the result still fails its range checks.
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (win_read_pixel(app_main_window, x, y) == colour) {
                    *first = std::min(*first, x);
                    *last = std::max(*last, x);
                }
        return *last >= 0;
    }
};

TEST_F(Toolbar, TheStripIsTwentyPixelsHighWithASixteenPixelSystemFontAndNoneWithoutMenu) {
    int height = 0, font_height = 0;
    COLORREF frame = 0, page_above = 0;
    with_program([&] {
        height = app_status_height;
        font_height = font_select(16, FONT_FACE_SYSTEM);
        // Invalidating and updating paints the window at once; otherwise the pixels read next
        // could date from before the strip was drawn.
        InvalidateRect(app_main_window, nullptr, FALSE);
        UpdateWindow(app_main_window);
        const RECT c = client();
        // With a client height of 300 and a strip of 20, the strip covers rows 280 to 299; row 281
        // is read for the frame and row 278 for the page above it.
        frame = win_read_pixel(app_main_window, c.right / 2, c.bottom - height + 1);
        page_above = win_read_pixel(app_main_window, c.right / 2, c.bottom - height - 2);
    });
    ASSERT_LE(font_height, 19);
    EXPECT_EQ(height, 20);
    EXPECT_EQ(frame, RGB(0, 0, 0));          // the strip's frame, colour 22
    EXPECT_EQ(page_above, RGB(255, 255, 255));  // the page ends above it

    int hidden = -1;
    // With -nomenu the strip takes no height at all, so the page reaches the bottom of the window.
    with_program([&] { hidden = app_status_height; }, {"-nomenu", write_file("b.dat", "1 2\n2 3\n")});
    EXPECT_EQ(hidden, 0);
}

TEST_F(Toolbar, TheMessageStartsAfterTheCurveSampleAndAStaleCurveShowsTheTextAlone) {
    int first_with = 0, first_without = 0, first_stale = 0, sample_first = 0, sample_last = 0;
    with_program([&] {
        const RECT c = client();
        // Three rows are left out at the top and the bottom, and the search starts at x = 2, so
        // the black frame isn't taken for text.
        const int y0 = tb_status_top() + 3, y1 = c.bottom - 3;
        CurveRecord* curve = graph_current->curves;
        ASSERT_NE(curve, nullptr);
        // The sample's colour is taken from the curve itself. It has to differ from black, or the
        // search for the text would stop at the sample.
        const COLORREF sample = dev_palette[cstyle_colour(curve)];
        int last = 0;
        tb_status_draw("Message 1", curve->id, 0);
        span_of(RGB(0, 0, 0), y0, y1, 2, 300, &first_with, &last);
        span_of(sample, y0, y1, 2, 300, &sample_first, &sample_last);
        tb_status_draw("Message 1", 0, 0);
        span_of(RGB(0, 0, 0), y0, y1, 2, 300, &first_without, &last);
        // A curve id kept after its curve was deleted: no sample, and no end of the program.
        tb_status_draw("Message 1", 987654, 0);
        span_of(RGB(0, 0, 0), y0, y1, 2, 300, &first_stale, &last);
        EXPECT_EQ(tb_message, "Message 1");
    });
    // The sample fills x = 15 to 75 and the text starts at 81; without a curve the text starts at
    // 15. Each check allows 3 pixels more, because the first letter may not begin right at its
    // left edge.
    EXPECT_GE(first_with, 81);
    EXPECT_LE(first_with, 84);
    EXPECT_EQ(sample_first, 15);
    EXPECT_EQ(sample_last, 75);
    EXPECT_GE(first_without, 15);
    EXPECT_LE(first_without, 18);
    // An id that belongs to no curve must give the same picture as id 0, with no gap left for a
    // sample.
    EXPECT_EQ(first_stale, first_without);
}

TEST_F(Toolbar, ALongTextErasesButtonsInEighteenPixelStepsAndAShortOneBringsThemBack) {
    int right = 0, left_short = 0, left_long = 0, left_again = 0, text_end = 0;
    COLORREF edge_before = 0, edge_after = 0;
    with_program([&] {
        RECT page;
        page_area_rect(&page);
        right = page.right;
        const int y = tb_status_top() + 5;
        tb_status_draw("Short", 0, 0);
        // tb_buttons_left is the left edge of the leftmost button still shown; each tb_status_draw
        // works it out anew from the length of its text.
        left_short = tb_buttons_left;
        edge_before = win_read_pixel(app_main_window, left_short, y);  // the top-left bevel edge
        // A text that ends some 60 pixels into the buttons.
        std::string long_text = "W";
        dev_begin();
        // The width must be measured in the font the strip uses, or the text would end elsewhere
        // than computed. The 15 added to it is where a text without a curve sample begins.
        font_select(16, FONT_FACE_SYSTEM);
        while (15 + font_text_width(long_text.c_str()) < left_short + 60) long_text += 'W';
        text_end = 15 + font_text_width(long_text.c_str());
        dev_end();
        tb_status_draw(long_text.c_str(), 0, 0);
        left_long = tb_buttons_left;
        edge_after = win_read_pixel(app_main_window, left_short, y);
        tb_status_draw("Short", 0, 0);
        left_again = tb_buttons_left;
    });
    // A short text leaves all 13 buttons in place, counted from the right edge of the page.
    EXPECT_EQ(left_short, right - 13 * TB_BUTTON_WIDTH);
    EXPECT_GT(left_long, left_short);
    EXPECT_EQ((right - left_long) % TB_BUTTON_WIDTH, 0);
    EXPECT_GT(left_long, text_end);
    // Suppose the text ends 60 pixels past the first button's edge. Three buttons of 18 free only
    // 54 pixels, four free 72, so four must go. Putting one back would leave 54, which is no more
    // than 60 + 4, so the check passes; a fifth button erased would leave 72 and fail.
    EXPECT_LE(left_long - TB_BUTTON_WIDTH, text_end + 4);  // no more erased than the text needs
    EXPECT_EQ(edge_before, RGB(255, 255, 255));
    EXPECT_NE(edge_after, RGB(255, 255, 255));
    EXPECT_EQ(left_again, left_short);
}

TEST_F(Toolbar, EachButtonSendsItsCommandAndShiftSendsTheThreeVariants) {
    std::vector<int> missing;
    with_program([&] {
        for (int i = 0; i < TB_BUTTONS; ++i) {
            // An empty message brings all buttons back before each click, because a command run in
            // an earlier round may have left a text that covers some of them.
            tb_status_draw("", 0, 0);
            reached().clear();
            click(button_centre(i));
            // Failures are collected rather than reported one at a time, so a single run names
            // every button at fault. Shift failures are listed as 100 + i to keep them apart.
            if (!reached_command(tb_buttons[i].command)) missing.push_back(i);
        }
        for (int i : {0, 3, 7}) {
            reached().clear();
            click(button_centre(i), WIN_INJECT_SHIFT);
            if (!reached_command(tb_buttons[i].shift_command)) missing.push_back(100 + i);
        }
        // A press that leaves the button before the release runs nothing.
        reached().clear();
        const POINT p = button_centre(4);
        win_inject_mouse(app_main_window, WinMouseAction::press, p.x, p.y, VK_LBUTTON, 0);
        win_inject_mouse(app_main_window, WinMouseAction::move, p.x, p.y - 60, 0, 0);
        // The release lands 60 pixels higher, above the 20-pixel strip, so the command of the
        // pressed button must not run.
        win_inject_mouse(app_main_window, WinMouseAction::release, p.x, p.y - 60, VK_LBUTTON, 0);
        pump();
        EXPECT_FALSE(reached_command(152));
    });
    std::string list;
    for (int i : missing) list += std::to_string(i) + " ";
    EXPECT_TRUE(missing.empty()) << "buttons that did not send their command: " << list;
    // The loops above take the expected commands from the table itself, so they would follow a
    // wrong entry. These three numbers are fixed here for that reason.
    EXPECT_EQ(tb_buttons[0].shift_command, 110);
    EXPECT_EQ(tb_buttons[3].shift_command, 107);
    EXPECT_EQ(tb_buttons[7].shift_command, 350);
}

TEST_F(Toolbar, OneShellTimerRunsAtATime) {
    with_program([&] {
        app_timer_start(13, 400);
        app_timer_start(18, 100);
        EXPECT_EQ(app_timer_id, 18);
        // KillTimer returns false when there is no such timer, which proves that 13 was stopped
        // and not merely forgotten in app_timer_id.
        EXPECT_FALSE(KillTimer(app_main_window, 13));  // starting 18 stopped 13
        pump(100);
        EXPECT_EQ(app_current_timer, 18);
        EXPECT_EQ(app_timer_id, 0);  // 18 stops itself
        // Cleared so that a late timer 13 would leave a trace. The next pump goes 1000 ms on, well
        // past the 400 ms it was started with.
        app_current_timer = 0;
        pump(1000);
        EXPECT_EQ(app_current_timer, 0);  // 13 never fires
    });
}

TEST_F(Toolbar, AClickWithinAHundredMillisecondsOfActivationIsIgnored) {
    with_program([&] {
        win_inject_app_activation(false);
        // Losing and regaining activation with the clock standing still makes the click below fall
        // at the very moment of activation, when it should only bring the window to the front.
        win_inject_app_activation(true);
        EXPECT_EQ(app_ignore_click, 1);
        reached().clear();
        click(button_centre(6));
        EXPECT_FALSE(reached_command(150));
        // Later clicks are taken; so is the first one once 100 ms have passed.
        win_inject_app_activation(false);
        win_inject_app_activation(true);
        // Exactly 100 ms is already enough: the mark must be gone at that point, and the next
        // click counts.
        pump(100);
        EXPECT_EQ(app_ignore_click, 0);
        click(button_centre(5));  // another button: the same place again would be a double click
        EXPECT_TRUE(reached_command(153));
    });
}

TEST_F(Toolbar, AHintAppearsAfterFourHundredMillisecondsInsideTheScreen) {
    RECT hint{};
    int screen_w = 0, screen_h = 0;
    bool early = true;
    std::string status;
    with_program([&] {
        screen_w = GetSystemMetrics(SM_CXSCREEN);
        screen_h = GetSystemMetrics(SM_CYSCREEN);
        // The window at the screen's bottom-right corner, so the hint must be moved in.
        RECT w;
        GetWindowRect(app_main_window, &w);
        // The window lies flush with the right and bottom edges of the screen, so a hint placed
        // beside button 0 would stick out if it weren't shifted. The button's centre is worked out
        // after this call because the new size moves it.
        MoveWindow(app_main_window, screen_w - 420, screen_h - 320, 420, 320, TRUE);
        pump();
        const POINT p = button_centre(0);
        win_inject_mouse(app_main_window, WinMouseAction::move, p.x, p.y, 0, 0);
        pump();
        // The pump before this one delivers the move and starts the wait without using up time.
        // 399 ms then leaves the hint pending, and the single millisecond that follows must open
        // it.
        pump(399);
        early = tb_hint_window != nullptr;
        EXPECT_EQ(tb_hint_pending, 1);
        pump(1);
        ASSERT_NE(tb_hint_window, nullptr);
        GetWindowRect(tb_hint_window, &hint);
        status = tb_message;
        // Moving off the button closes it.
        win_inject_mouse(app_main_window, WinMouseAction::move, 20, 20, 0, 0);
        pump();
        EXPECT_EQ(tb_hint_window, nullptr);
    });
    EXPECT_FALSE(early);
    // The hint has to keep clear of the edges, by 2 pixels on the right and 24 at the bottom, not
    // just fit on the screen.
    EXPECT_LE(hint.right, screen_w - 2);
    EXPECT_LE(hint.bottom, screen_h - 24);
    EXPECT_GT(hint.right - hint.left, 9);
    EXPECT_EQ(status, "Open new graph");
}

TEST_F(Toolbar, AStatusWaitEndsAtOnceOnAKey) {
    // Static because the timer callback must be a plain function and so its lambda can't capture
    // anything.
    static HWND target = nullptr;
    DWORD with_key = 0, without_key = 0;
    bool key_result = false, timeout_result = true;
    with_program([&] {
        target = app_main_window;
        // A key typed 50 ms into the wait.
        SetTimer(app_main_window, 900, 50, [](HWND h, UINT, UINT_PTR id, DWORD) {
            // Stops the timer after its first tick. Otherwise another key would arrive during the
            // second wait, which has to run its full time.
            KillTimer(h, id);
            PostMessage(target, WM_KEYDOWN, 'A', 0);
        });
        // Measured on the test clock, which moves on while the wait runs, so no real second
        // passes.
        DWORD t0 = clock.t;
        key_result = msg_status_and_wait("Waiting", 1000);
        with_key = clock.t - t0;
        t0 = clock.t;
        timeout_result = msg_status_and_wait("Waiting", 1000);
        without_key = clock.t - t0;
        // The text disappears with the end of the wait, whichever way it ended.
        EXPECT_EQ(tb_message, "");
    });
    EXPECT_TRUE(key_result);
    EXPECT_LT(with_key, 1000u);
    EXPECT_FALSE(timeout_result);
    EXPECT_GE(without_key, 1000u);
}

TEST_F(Toolbar, CtrlShortcutsPostTheirCommandsExceptDuringAKeyWait) {
    with_program([&] {
        // Pairs each letter with the command that its Ctrl combination must dispatch.
        for (auto [vk, command] : {std::pair{'X', 151}, {'C', 152}, {'V', 153}, {'Z', 150}}) {
            reached().clear();
            win_inject_key(app_main_window, vk, true, WIN_INJECT_CONTROL);
            win_inject_key(app_main_window, vk, false, WIN_INJECT_CONTROL);
            pump();
            EXPECT_TRUE(reached_command(command)) << command;
        }
        // A drag waiting for a key takes Ctrl+Z as its end key; no Undo runs under it.
        for (uint8_t* wait : {&drag_key_wait, &crv_key_wait}) {
            *wait = 1;
            reached().clear();
            win_inject_key(app_main_window, 'Z', true, WIN_INJECT_CONTROL);
            win_inject_key(app_main_window, 'Z', false, WIN_INJECT_CONTROL);
            pump();
            EXPECT_FALSE(reached_command(150));
            // The key ends the wait by clearing the flag, so it is used up there and isn't turned
            // into the Undo command 150 as well.
            EXPECT_EQ(*wait, 0);
        }
        // Ctrl with a letter gives its code less 0x40: 'Z' is 0x5A, so 0x1A arrives. Each of the
        // two waits stores the key in a variable of its own.
        EXPECT_EQ(drag_end_key, 0x1A);
        EXPECT_EQ(crv_end_key, 0x1A);
    });
}

TEST_F(Toolbar, FunctionKeysRunKeyMacrosAndALetterOpensItsMenu) {
    // The menu hook is a plain function without captures, so it writes to a static. That keeps its
    // contents when the test is repeated in one process, hence the clear.
    static std::vector<std::string> opened;
    opened.clear();
    with_program([&] {
        // F1 without a macro opens the help index; F10 (a system key) runs its macro too.
        reached().clear();
        win_inject_key(app_main_window, VK_F1, true, 0);
        win_inject_key(app_main_window, VK_F1, false, 0);
        pump();
        EXPECT_TRUE(reached_command(451));
        // Counts the curves of the current graph anew at each call and gives 0 when there is no
        // graph.
        auto curves = [] {
            int n = 0;
            for (const CurveRecord* c = graph_current ? graph_current->curves : nullptr; c; c = c->next) ++n;
            return n;
        };
        // The index counts from 0, so these are F5, F10 and F12. Each macro holds two lines of
        // data, and running it must add at least one curve.
        for (int k : {4, 9, 11}) {
            gwin_set_key_macro(k, "5 6\n7 8\n", true);
            const int before = curves();
            win_inject_key(app_main_window, VK_F1 + k, true, 0);
            win_inject_key(app_main_window, VK_F1 + k, false, 0);
            pump();
            EXPECT_GT(curves(), before) << "F" << k + 1;
        }
        graph_current->modified = 0;  // no save question at the end
        win_set_menu_hook(
            [](HMENU menu, HWND owner, void*) {
                char text[64] = "";
                GetMenuString(menu, 0, text, sizeof text, MF_BYPOSITION);
                opened.push_back(text);
                // Two Escapes: the first closes the drop-down, the second leaves the menu bar.
                // They are posted because the menu runs its own message loop, which takes them up
                // once this hook has returned.
                PostMessage(owner, WM_KEYDOWN, VK_ESCAPE, 0);
                PostMessage(owner, WM_KEYDOWN, VK_ESCAPE, 0);
            },
            nullptr);
        win_inject_key(app_main_window, 'F', true, 0);
        win_inject_key(app_main_window, 'F', false, 0);
        pump();
        win_set_menu_hook(nullptr, nullptr);
        EXPECT_EQ(app_menu_state, -1);
        // An item of the main menu selected: a menu is open; the menu closed: just closed.
        SendMessage(app_main_window, WM_MENUSELECT, MAKEWPARAM(101, 0), reinterpret_cast<LPARAM>(GetMenu(app_main_window)));
        EXPECT_EQ(app_menu_state, 1);
        // Flags of 0xFFFF with a null menu handle are how Windows reports that a menu has closed.
        SendMessage(app_main_window, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        EXPECT_EQ(app_menu_state, -2);
        // Only messages were sent and no menu was really opened, so the resting state is put back
        // by hand before the program goes on.
        app_menu_state = -1;
    });
    ASSERT_EQ(opened.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests for a prefix; the rest of
    // the item's text is free.
    EXPECT_EQ(opened[0].rfind("&New", 0), 0u) << opened[0];  // the File menu's first item
}

TEST_F(Toolbar, ArrowKeysMoveThePointerOnePixelAndNeverOutOfTheWindow) {
    POINT moved{}, kept{}, start{};
    with_program([&] {
        // The cursor functions use screen coordinates, so the corner of the client area is needed
        // to convert to and fro.
        POINT origin{0, 0};
        ClientToScreen(app_main_window, &origin);
        start = POINT{origin.x + 50, origin.y + 40};
        SetCursorPos(start.x, start.y);
        pump();
        win_inject_key(app_main_window, VK_RIGHT, true, 0);
        win_inject_key(app_main_window, VK_DOWN, true, 0);
        pump();
        GetCursorPos(&moved);
        SetCursorPos(origin.x, origin.y);  // the top-left pixel of the client area
        pump();
        // From the corner pixel a step to the left would give x = -1. After both keys the pointer
        // must still stand at 0, 0.
        win_inject_key(app_main_window, VK_LEFT, true, 0);
        win_inject_key(app_main_window, VK_HOME, true, 0);
        pump();
        GetCursorPos(&kept);
        // Turned into client coordinates here, while origin is still in scope and the window
        // exists.
        kept.x -= origin.x;
        kept.y -= origin.y;
    });
    EXPECT_EQ(moved.x, start.x + 1);
    EXPECT_EQ(moved.y, start.y + 1);
    EXPECT_EQ(kept.x, 0);
    EXPECT_EQ(kept.y, 0);
}

TEST_F(Toolbar, TheCurveToolbarSendsItsCommandsAndComesBackWhereItWas) {
    bool open = false;
    with_program([&] {
        // Sent rather than posted, so the command has been carried out and the window exists when
        // the next line looks for it.
        SendMessage(app_main_window, WM_COMMAND, 120, 0);
        ASSERT_NE(ctb_window, nullptr);
        open = IsWindowVisible(ctb_window);
        MoveWindow(ctb_window, 230, 170, 300, 60, TRUE);
        pump();
        reached().clear();
        win_inject_click(GetDlgItem(ctb_window, 403));
        pump();
        EXPECT_TRUE(reached_command(403));
    });
    EXPECT_TRUE(open);
    // Read after the program has ended, since the position is saved on the way out. Block offset
    // 588 is the flag for an open tool bar, 592 and 596 are its left and top edges; 8 is added for
    // the header.
    const std::string inn = read_bytes(settings_path());
    ASSERT_EQ(inn.size(), 776u);
    EXPECT_EQ(uint8_t(inn[8 + 588]), 1);
    EXPECT_EQ(int_at(inn, 8 + 592), 230);
    EXPECT_EQ(int_at(inn, 8 + 596), 170);

    RECT where{};
    // The second run reads the file that the first one left, so it must open the window at 230,
    // 170 without any command.
    with_program([&] {
        ASSERT_NE(ctb_window, nullptr);
        GetWindowRect(ctb_window, &where);
        SendMessage(ctb_window, WM_CLOSE, 0, 0);  // closed by the user: hidden at the next start
        EXPECT_EQ(ctb_window, nullptr);
    });
    EXPECT_EQ(where.left, 230);
    EXPECT_EQ(where.top, 170);
    EXPECT_EQ(uint8_t(read_bytes(settings_path())[8 + 588]), 0);
}

TEST_F(Toolbar, AMinimisedGraphShowsAnIconWithItsTitleAndAClickRestoresIt) {
    GraphRecord* restored = nullptr;
    std::string label, expected_label;
    bool listed = false;
    with_program([&] {
        // The first graph minimised, a second one on the page.
        GraphRecord* first = graph_current;
        // Makes a second graph the current one, so that restoring the first shows as a change of
        // graph_current.
        graph_add();
        ASSERT_NE(graph_current, first);
        graph_list_unlink(first, &graph_page_list);
        // A record is in one list at a time. It is taken out of the page list and its links are
        // cleared before it joins the minimised list, so no pointer to its former neighbours goes
        // along.
        first->prev = first->next = nullptr;
        graph_list_append(first, &graph_minimised_list);
        char name[128];
        gwin_graph_name(first, name, 40, 127);
        expected_label = name;
        tb_status_draw("", 0, 0);
        // The icon lies directly to the left of the buttons, so its place depends on how many are
        // shown. That is why the empty message is drawn first.
        const POINT icon{tb_buttons_left - 25, (tb_status_top() + client().bottom) / 2};
        GraphRecord* hit = nullptr;
        int number = 0;
        listed = tb_icon_at(icon.x, icon.y, &hit, &number) && hit == first && number == 1;
        win_inject_mouse(app_main_window, WinMouseAction::move, icon.x, icon.y, 0, 0);
        pump();
        pump(400);
        label = tb_hint_label;
        click(icon);
        // The pointer serves only as a yes or no: after the program has ended it is compared with
        // null and never followed.
        restored = graph_current == first && !graph_minimised_list ? first : nullptr;
    });
    EXPECT_TRUE(listed);
    EXPECT_EQ(label, expected_label);
    EXPECT_NE(restored, nullptr);
}

TEST_F(Toolbar, TheButtonsOfAToolWindowGetTheirTextsAsHints) {
    std::string label;
    bool shown = false;
    with_program([&] {
        SendMessage(app_main_window, WM_COMMAND, 120, 0);
        ASSERT_NE(ctb_window, nullptr);
        HWND fit = GetDlgItem(ctb_window, 403);
        ASSERT_NE(fit, nullptr);
        // The position counts from the button's own corner, not from the main window, because the
        // button is the window that receives the move.
        win_inject_mouse(fit, WinMouseAction::move, 4, 4, 0, 0);
        pump();
        pump(400);
        label = tb_hint_label;
        shown = tb_hint_window != nullptr;
        tb_hint_close();
        ctb_close();
    });
    EXPECT_EQ(label, "Curve Fit");
    EXPECT_TRUE(shown);
}

TEST_F(Toolbar, ABlankPaletteIsRepairedAtStartAndAKeptOneIsLeft) {
    SettingsBlock blank;  // every palette entry 0, as in a settings file of an old release
    ASSERT_TRUE(app_write_settings_file(settings_path().c_str(), blank, ""));
    uint8_t screen[FWE_COLOURS] = {}, print[FWE_COLOURS] = {}, sequence[7] = {};
    with_program([&] {
        std::memcpy(screen, app_settings.screen_colors, sizeof screen);
        std::memcpy(print, app_settings.print_colors, sizeof print);
        std::memcpy(sequence, app_curve_colours, sizeof sequence);
    });
    // Both colour tables get their defaults: each screen entry its own index, each print entry the
    // value for no colour. The order of the curve colours is filled in too.
    for (int i = 0; i < FWE_COLOURS; ++i) {
        EXPECT_EQ(screen[i], i);
        EXPECT_EQ(print[i], FWE_COLOUR_NONE);
    }
    const uint8_t expected[7] = {1, 12, 15, 10, 11, 13, 7};
    EXPECT_EQ(std::memcmp(sequence, expected, 7), 0);

    SettingsBlock own;
    // Entries equal to their index except number 3, which is 9. A repair that ran on this palette
    // too would set it back to 3.
    for (int i = 0; i < FWE_COLOURS; ++i) own.screen_colors[i] = uint8_t(i);
    own.screen_colors[3] = 9;
    ASSERT_TRUE(app_write_settings_file(settings_path().c_str(), own, ""));
    with_program([&] { std::memcpy(screen, app_settings.screen_colors, sizeof screen); });
    EXPECT_EQ(screen[3], 9);
}

TEST_F(Toolbar, AMaximisedWindowIsRememberedForTheNextStart) {
    with_program([&] {
        ShowWindow(app_main_window, SW_SHOWMAXIMIZED);
        pump();

    });
    // Block offset 72 holds the window state, and 2 stands for maximised; the next start must read
    // it and open the window zoomed.
    EXPECT_EQ(uint8_t(read_bytes(settings_path())[8 + 72]), 2);
    bool zoomed = false;
    with_program([&] { zoomed = IsZoomed(app_main_window); });
    EXPECT_TRUE(zoomed);
}

TEST_F(Toolbar, SystemCursorsStayUsableAfterTheProgramsOwnWereShown) {
    int ids[3] = {};
    with_program([&] {
        tb_set_cursor(TB_CURSOR_PENCIL);
        ids[0] = win_cursor_id(GetCursor());
        tb_cursor_arrow();
        // A wait cursor is laid over one of the program's own, and the arrow must come back
        // afterwards. The hourglass count has to be 0 at the end, or the wait would still be taken
        // as running.
        tb_set_cursor(TB_CURSOR_FUDGE);
        tb_cursor_wait();
        ids[1] = win_cursor_id(GetCursor());
        tb_cursor_arrow();
        ids[2] = win_cursor_id(GetCursor());
        EXPECT_EQ(tb_hourglass, 0);
    });
    EXPECT_EQ(ids[0], 0);  // an own cursor
    // 32514 and 32512 are the standard Windows identifiers of the wait and arrow cursors.
    EXPECT_EQ(ids[1], 32514);
    EXPECT_EQ(ids[2], 32512);
}

TEST_F(Toolbar, TheMainWindowCarriesTheProgramsIcon) {
    HICON icon = nullptr, class_icon = nullptr;
    with_program([&] {
        icon = LoadIcon(nullptr, "aaicon");
        WNDCLASS wc{};
        // If the class isn't found, class_icon stays null and the comparison after the run fails.
        if (GetClassInfo(nullptr, "qmwc", &wc)) class_icon = wc.hIcon;
    });
    EXPECT_NE(icon, nullptr);
    EXPECT_EQ(class_icon, icon);
}

TEST(Bitmaps, EveryButtonHasItsBitmapAtItsSize) {
    // Width and height of each bitmap, in the order of tb_buttons. Rows left out would be filled
    // with zeros, so a new button needs its own row here.
    constexpr int sizes[TB_BUTTONS][2] = {{10, 11}, {11, 13}, {11, 11}, {11, 13}, {11, 13}, {11, 13}, {12, 13},
                                          {13, 11}, {11, 12}, {12, 11}, {11, 11}, {9, 12},  {6, 12}};
    for (int i = 0; i < TB_BUTTONS; ++i) {
        HBITMAP b = res_load_bitmap(tb_buttons[i].bitmap);
        ASSERT_NE(b, nullptr) << tb_buttons[i].bitmap;
        int w = 0, h = 0;
        gdi_bitmap_pixels(b, &w, &h);
        EXPECT_EQ(w, sizes[i][0]) << tb_buttons[i].bitmap;
        EXPECT_EQ(h, sizes[i][1]) << tb_buttons[i].bitmap;
        // Each load gives a bitmap that the caller has to delete.
        DeleteObject(b);
    }
    for (const CurveToolButton& c : res_curve_buttons) {
        HBITMAP b = res_load_bitmap(c.bitmap);
        EXPECT_NE(b, nullptr) << c.bitmap;
        // EXPECT lets the loop go on after a failed load, so the handle is tested before it is
        // deleted.
        if (b) DeleteObject(b);
    }
    EXPECT_EQ(res_load_bitmap("nosuch"), nullptr);
}

}  // namespace
